// Start-up's last step: the tray on the main thread, until the user quits.
#pragma once

#include <string>

#include "error/result.h"
#include "main/startup.h"

namespace vx {

// Builds the tray host (VELLUMOX_TRAY=terminal: the terminal tray on the
// standard streams; otherwise the desktop's notification area) and the
// TrayUi over the services' tray event channel, and runs its loop. Returns when "Quit
// Vellumox" was chosen, or the error of a tray that could not be built or
// whose loop failed. The icon is gone when this returns.
Result<void, std::string> run_tray(App& app);

}  // namespace vx
