// The process's exit statuses.
#pragma once

namespace vx {

inline constexpr int kExitOk = 0;
// Another instance runs, the lock file cannot be handled, or the
// "--unregister" clean-up failed.
inline constexpr int kExitRefused = 1;
// A start-up step the process cannot live without failed.
inline constexpr int kExitFatal = 2;

}  // namespace vx
