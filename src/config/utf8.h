// UTF-8 checks for text that crosses into files and messages.
#pragma once

#include <string_view>

namespace vx {

// True iff `bytes` is well-formed UTF-8: shortest forms only, no surrogate
// code points, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vx
