#include <windows.h>

#include <string>

#include "platform/device_name.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {

std::string device_name() {
  // The DNS host name, as the user set it (NetBIOS names are upper-cased
  // and cut to 15 characters).
  wchar_t buffer[256] = {};
  DWORD size = static_cast<DWORD>(std::size(buffer));
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size) || size == 0) {
    return std::string(kUnknownDeviceName);
  }
  return windows::to_utf8(std::wstring_view(buffer, size));
}

}  // namespace vx::platform
