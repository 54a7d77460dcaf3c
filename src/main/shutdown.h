// Orderly shutdown, in its fixed order, once the tray is gone.
#pragma once

#include <string>

#include "error/result.h"
#include "main/startup.h"

namespace vx {

// Logs "tray error: {error}" for a tray that failed, cancels the shutdown
// token, takes the provider mode down, waits for the engine thread without
// a time limit, deletes the lock file, logs "Vellumox Sync stopped", then
// releases the app's objects, the log guard last. Returns the exit status.
int shutdown_app(App app, const Result<void, std::string>& tray_outcome);

}  // namespace vx
