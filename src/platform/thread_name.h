// Names the calling thread, as process listings and debuggers show it.
#pragma once

#include <string_view>

namespace vx::platform {

// Best effort: a name the system refuses leaves the thread unnamed. Linux
// keeps the first 15 bytes.
void set_thread_name(std::string_view name);

}  // namespace vx::platform
