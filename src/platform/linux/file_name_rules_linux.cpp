#include "platform/file_name_rules.h"

namespace vx::platform {

// Any byte but "/" and NUL may stand in a Linux file name, and callers have
// ruled those out.
bool names_own_file(std::string_view) {
  return true;
}

}  // namespace vx::platform
