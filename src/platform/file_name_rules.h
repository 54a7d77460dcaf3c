// Which file names this system's file system takes as they stand. A name
// that is plain on one system can mean something else on another: on
// Windows "notes.txt:x" is a stream of "notes.txt", "NUL" a device, and
// "a." the file "a".
#pragma once

#include <string_view>

namespace vx::platform {

// Whether `component` (one path component in UTF-8, without separators)
// names a file of its own here: not a stream, not a device, and not another
// name that the system rewrites it to.
bool names_own_file(std::string_view component);

}  // namespace vx::platform
