// Orderly shutdown, in its fixed order.
#pragma once

#include "main/startup.h"

namespace vx {

// Deletes the lock file, logs "Vellumox Sync stopped", then releases the
// app's objects, the log guard last. Returns the exit status.
int shutdown_app(App app);

}  // namespace vx
