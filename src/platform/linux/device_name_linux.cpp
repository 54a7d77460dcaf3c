/*
 * Asks the system for the host name and returns it as UTF-8 text.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/device_name.h"
#include "text/utf8.h"

namespace vx::platform {

std::string device_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so even a truncated name is terminated.
  if (gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') {
    return std::string(kUnknownDeviceName);
  }
  return utf8_lossy(buffer);
}

}  // namespace vx::platform
