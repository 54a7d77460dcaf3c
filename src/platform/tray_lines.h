// Line-oriented input for the terminal tray, and the waits of tray loops.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// Cuts a byte stream into lines. A trailing "\r" is dropped, so input typed
// on a terminal that sends CRLF reads the same.
class LineSplitter {
 public:
  // Longer lines are cut here, so endless input without a line break cannot
  // grow memory without bound.
  static constexpr std::size_t kMaxLine = 4096;

  // The lines completed by `bytes`, oldest first.
  std::vector<std::string> feed(std::string_view bytes);
  // The unfinished last line, if any, once the input has ended.
  std::optional<std::string> finish();

 private:
  static std::string without_cr(std::string line);

  std::string pending_;
};

// Whole milliseconds from now until `deadline`, rounded up; 0 once passed.
int milliseconds_until(std::chrono::steady_clock::time_point deadline);

}  // namespace vx::platform
