/*
 * Escapes outside text for a form field or a path segment, one byte at a time; the two differ in
 * which punctuation stays and in how a space is written. Characters beyond ASCII are escaped per
 * byte, so a UTF-8 "é" becomes "%C3%A9".
 */
#include "http/url_encoding.h"

#include <cctype>

namespace vx {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Plain ASCII ranges, because std::isalnum() depends on the locale and could let bytes above 0x7F
// through unescaped.
bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string encode_path_segment(std::string_view text) {
  // "." and ".." would be read as dot-segments and remove path levels.
  if (text == "." || text == "..") {
    std::string out;
    for (unsigned char c : text) {
      append_escaped(out, c);
    }
    return out;
  }
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

}  // namespace vx
