#include <windows.h>

#include "platform/thread_name.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {

void set_thread_name(std::string_view name) {
  (void)SetThreadDescription(GetCurrentThread(), windows::to_wide(name).c_str());  // best effort
}

}  // namespace vx::platform
