// The one place where the file watcher turns an errno into text.
#pragma once

#include <string>

namespace vx::file_watcher {

// The operating system's description of `code`, reworded where its generic
// text would mislead (inotify reports a full watch table as "no space").
std::string os_error_text(int code);

}  // namespace vx::file_watcher
