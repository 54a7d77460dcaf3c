// The one-shot "--unregister" run: removes the Cloud Files registration and
// exits. It takes no instance lock and reads no configuration, so it may run
// next to a normal instance.
#pragma once

namespace vx {

// Returns the exit status: kExitOk, kExitRefused when the removal failed, or
// kExitFatal when the log file cannot be opened.
int run_cleanup_mode();

}  // namespace vx
