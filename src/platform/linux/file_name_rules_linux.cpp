#include <cstddef>

#include "platform/file_name_rules.h"

namespace vx::platform {

// Any byte but "/" and NUL may stand in a Linux file name, and callers have
// ruled those out, with "." and "..": only the length is limited (NAME_MAX).
NameReading read_name(std::string_view component) {
  constexpr std::size_t kMaxNameBytes = 255;
  return component.size() > kMaxNameBytes ? NameReading::TooLong : NameReading::OwnFile;
}

}  // namespace vx::platform
