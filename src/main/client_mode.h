// The normal run: start-up, then (until the tray exists) orderly shutdown.
#pragma once

namespace vx {

// Returns the exit status; failures of start-up are reported on standard
// error.
int run_client_mode();

}  // namespace vx
