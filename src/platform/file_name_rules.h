// Which file names this system's file system takes as they stand. A name
// that is plain on one system can mean something else on another: on
// Windows "notes.txt:x" is a stream of "notes.txt", "C:x" names a drive,
// "NUL" a device, and "a." the file "a". Linux holds every name but "." and
// "..", and callers refuse those everywhere.
#pragma once

#include <string_view>

namespace vx::platform {

// How this system reads one path component.
enum class NameReading {
  OwnFile,          // a file or folder of that very name
  Drive,            // begins with a drive ("C:"): a path that leaves the folder
  CurrentOrParent,  // trimmed by the system to "." or ".." (or to nothing)
  SomethingElse,    // a stream, a device, or another name the system rewrites it to
  TooLong,  // longer than a name may be here (255 bytes on Linux, 255 UTF-16 units on Windows)
};

// How `component` (one path component in UTF-8, without separators, not
// empty, neither "." nor "..") is read here.
NameReading read_name(std::string_view component);

}  // namespace vx::platform
