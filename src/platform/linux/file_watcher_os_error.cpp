/*
 * Gives ENOSPC a message about the watch limit and leaves other codes to the system category's
 * text.
 */
#include "platform/linux/file_watcher_os_error.h"

#include <cerrno>
#include <system_error>

namespace vx::file_watcher {

std::string os_error_text(int code) {
  if (code == ENOSPC) {
    return "the limit on inotify watches is reached (fs.inotify.max_user_watches)";
  }
  return std::system_category().message(code);
}

}  // namespace vx::file_watcher
