#include "platform/file_name_rules.h"

namespace vx::platform {

// Any byte but "/" and NUL may stand in a Linux file name, and callers have
// ruled those out, with "." and "..".
NameReading read_name(std::string_view) {
  return NameReading::OwnFile;
}

}  // namespace vx::platform
