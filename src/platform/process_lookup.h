// Questions about processes of this machine, asked by process id.
#pragma once

#include <cstdint>

namespace vx::platform {

// The id the OS gave this process.
std::uint32_t current_process_id();

// True iff a process with this id exists right now, whoever owns it.
// False when the id addresses no single process or the lookup fails.
bool process_is_running(std::uint32_t pid);

}  // namespace vx::platform
