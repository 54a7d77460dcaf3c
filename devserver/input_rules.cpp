/*
 * Checks text from requests against fixed rules before it is used as a path, checksum, media type
 * or account field. The checks are pure functions without shared state, so they can run in any
 * order. Each stops at the first broken rule and returns its message, while an empty optional
 * means the input is accepted. File names and display names share the UTF-8 and control character
 * helpers; the other checks admit ASCII only.
 */
#include "input_rules.h"

#include <algorithm>
#include <cstdint>

namespace vx::devserver {
namespace {

// The cast matters where `char` is signed: bytes of multi-byte UTF-8 characters would be negative
// there and count as below 0x20.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

// Decodes each sequence and checks the resulting code point, not just the bit patterns. For
// example 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9 and passes. Empty text is valid.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at `i + extra`, so this bound keeps the loop below inside
    // the text when a sequence is cut short.
    if (i + extra >= text.size())
      return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xc0) != 0x80)
        return false;
      code = (code << 6) | (n & 0x3f);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values above the Unicode range and surrogates. 0xC0 0xAF decodes to
    // 0x2F, a "/" that needs one byte, and falls below the two-byte minimum of 0x80.
    if (code < kSmallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> check_file_name(std::string_view name) {
  if (name.empty())
    return "file_name must not be empty";
  if (name.size() > 1024)
    return "file_name is longer than 1024 bytes";
  if (!is_valid_utf8(name))
    return "file_name is not valid UTF-8";
  if (has_control_character(name))
    return "file_name contains a control character";
  // "/" alone separates; ":" is a plain character (a Linux client may hold
  // "c:notes.txt", while a Windows client refuses it on its side).
  if (name.find('\\') != std::string_view::npos) {
    return "file_name contains \"\\\"";
  }
  std::size_t start = 0;
  for (;;) {
    // Without a further "/" the segment runs to the end of the name. For "a/" the second round
    // starts at 2, the size, and finds an empty segment, which is how a trailing slash is refused;
    // a leading one fails in the first round.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty())
      return "file_name has an empty segment";
    if (segment == "." || segment == "..")
      return "file_name has a \".\" or \"..\" segment";
    if (segment.size() > 255)
      return "file_name has a segment longer than 255 bytes";
    if (end == name.size())
      return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::string> check_checksum(std::string_view checksum) {
  const bool hex =
      checksum.size() == 64 && std::all_of(checksum.begin(), checksum.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      });
  if (!hex)
    return "checksum must be 64 lower-case hexadecimal characters";
  return std::nullopt;
}

std::optional<std::string> check_media_type(std::string_view type) {
  const auto printable = std::all_of(type.begin(), type.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  const auto slash = type.find('/');
  // `all_of` holds for empty text, hence the separate test. Spaces pass, so "text/plain;
  // charset=utf-8" is accepted, while "/plain" and "text/" are not.
  if (type.empty() || type.size() > 255 || !printable || slash == 0 ||
      slash == std::string_view::npos || slash + 1 == type.size()) {
    return "file_type must be a media type such as \"text/plain\"";
  }
  return std::nullopt;
}

std::optional<std::string> check_email(std::string_view email) {
  const auto at = email.find('@');
  const bool printable = std::all_of(email.begin(), email.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  // The `npos` test must come before `at + 1` is used. Empty text is refused here too, since it
  // has no "@".
  if (email.size() > 254 || !printable || at == 0 || at == std::string_view::npos ||
      at + 1 == email.size() || email.find('@', at + 1) != std::string_view::npos) {
    return "email is not an e-mail address";
  }
  return std::nullopt;
}

std::optional<std::string> check_display_name(std::string_view name) {
  // `size()` counts bytes, so 100 two-byte letters already reach the limit.
  if (name.empty() || name.size() > 200 || !is_valid_utf8(name) || has_control_character(name)) {
    return "name must be 1 to 200 characters of text";
  }
  return std::nullopt;
}

}  // namespace vx::devserver
