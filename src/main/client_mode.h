// The normal run: start-up, the tray's loop, shutdown.
#pragma once

#include <filesystem>

namespace vx {

// Returns the exit status; failures of start-up are reported on standard
// error. `executable` is the running program.
int run_client_mode(const std::filesystem::path& executable);

}  // namespace vx
