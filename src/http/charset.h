// Internal: turning a response body into UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::detail {

// The charset parameter of a Content-Type value, lower-cased, if any
// ("text/plain; charset=\"ISO-8859-1\"" -> "iso-8859-1").
std::optional<std::string> charset_of(std::string_view content_type);

// `bytes` decoded from `charset` (UTF-8 when absent or unknown) to UTF-8;
// malformed sequences become U+FFFD.
std::string decode_to_utf8(std::string_view bytes, const std::optional<std::string>& charset);

}  // namespace vx::detail
