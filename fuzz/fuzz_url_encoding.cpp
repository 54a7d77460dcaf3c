// Outside text placed into a URL: a remote file id as a path segment, form
// values as a query. The encoded segment holds only unreserved characters and
// %XX escapes, is never a dot-segment, and so cannot change which endpoint a
// request reaches; both encodings decode back to the original bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/url_encoding.h"

namespace {

using vx::fuzz::require;

bool is_unreserved(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Percent-decodes `text`; "+" means a space iff `plus_is_space`. Aborts on a
// malformed escape, which an encoder must never write.
std::string decode(std::string_view text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      require(i + 2 < text.size(), "an escape has two digits");
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      require(high >= 0 && low >= 0, "escapes use upper-case hex digits");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += plus_is_space && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vx::fuzz::as_text(data, size);

  const std::string segment = vx::encode_path_segment(text);
  for (const char c : segment) {
    require(is_unreserved(c) || c == '%', "a segment holds unreserved characters and escapes");
  }
  require(segment != "." && segment != "..", "a segment is never a dot-segment");
  require(decode(segment, false) == text, "a segment decodes to the id");

  const std::string form = vx::form_encode(text);
  require(form.find_first_of("&=#/?") == std::string::npos, "a form value stays one value");
  require(decode(form, true) == text, "a form value decodes to the text");
  return 0;
}
