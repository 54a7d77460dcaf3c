/*
 * Finds the charset named in a Content-Type value and decodes a body with it. The name is
 * lower-cased on the way out because decode_to_utf8 and the converter compare it with lower-case
 * names.
 */
#include "http/charset.h"

#include <algorithm>
#include <cctype>

#include "http/charset_conversion.h"
#include "text/utf8.h"

namespace vx::detail {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    // Each round cuts off everything up to the semicolon, so `next` counts from the start of the
    // shortened view. On the last parameter it is npos, and substr then takes the rest.
    content_type.remove_prefix(pos + 1);
    const std::size_t next = content_type.find(';');
    std::string_view param = trim(content_type.substr(0, next));
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && lower(trim(param.substr(0, eq))) == "charset") {
      std::string_view value = trim(param.substr(eq + 1));
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return lower(value);
    }
    pos = next;
  }
  return std::nullopt;
}

std::string decode_to_utf8(std::string_view bytes, const std::optional<std::string>& charset) {
  if (!charset || *charset == "utf-8" || *charset == "utf8") {
    return utf8_lossy(bytes);
  }
  if (auto converted = convert_to_utf8(bytes, *charset)) {
    return std::move(*converted);
  }
  // The converter gave nothing, so the body is read as UTF-8 rather than lost.
  return utf8_lossy(bytes);
}

}  // namespace vx::detail
