// Internal: the system's charset conversion (iconv on Linux, the Windows
// code pages on Windows), chosen by file in CMake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::detail {

// `bytes` in `charset` (a lower-case name) as UTF-8, each invalid or
// truncated sequence becoming U+FFFD; nothing iff the charset is unknown.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset);

}  // namespace vx::detail
