#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/process_lookup.h"

namespace vx::platform {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_is_running(std::uint32_t pid) {
  // kill() reads 0 and negative ids as process groups (and -1 as "every
  // process"), so only ids that name one process may reach it.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) {
    return false;
  }
  // Signal 0 only checks; EPERM means the process exists but is not ours.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace vx::platform
