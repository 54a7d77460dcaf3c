#include <windows.h>

#include "platform/process_lookup.h"

namespace vx::platform {

std::uint32_t current_process_id() {
  return GetCurrentProcessId();
}

bool process_is_running(std::uint32_t pid) {
  // 0 is the idle process and never names a client.
  if (pid == 0) {
    return false;
  }
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    // Another user's process may be visible but not open to us: it exists.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  // A process that has ended keeps its id until its last handle closes.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace vx::platform
