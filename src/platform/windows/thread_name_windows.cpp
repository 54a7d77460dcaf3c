// SetThreadDescription exists from Windows 10 1607 on, and MinGW's headers
// do not declare it: it is looked up at run time, and without it the thread
// stays unnamed.
#include <windows.h>

#include "platform/thread_name.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {

void set_thread_name(std::string_view name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    (void)set_description(GetCurrentThread(), windows::to_wide(name).c_str());  // best effort
  }
}

}  // namespace vx::platform
