/*
 * Converts a body to UTF-8 with iconv, one buffer at a time, advancing `in` until no input is
 * left.
 */
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "http/charset_conversion.h"
#include "text/utf8.h"

namespace vx::detail {

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;  // unknown charset
  }
  std::string out;
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    // iconv may write output before it stops on an error, so the filled part is kept whatever rc
    // says: with 4000 of 4096 bytes left, 96 are appended.
    out.append(buffer.data(), buffer.size() - dst_left);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += kReplacementUtf8;  // invalid or truncated input: skip one byte
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace vx::detail
