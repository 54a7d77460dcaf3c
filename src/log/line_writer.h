// Where the log writer thread puts finished lines.
#pragma once

#include <string_view>

namespace vx::log {

// REQUIRES: used by one thread at a time (the log writer thread).
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  // Takes one line without its line break; may hold it until flush().
  virtual void append(std::string_view line) = 0;
  // Hands every held line to the file.
  virtual void flush() = 0;
};

}  // namespace vx::log
