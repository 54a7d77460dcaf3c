/*
 * Turns the text of a lock file into a process id by trimming white space, dropping one plus sign
 * and accumulating digits.
 */
#include <array>

#include "main/instance_lock.h"

namespace vx {
namespace {

// The UTF-8 forms of the Unicode White_Space characters.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::string_view trim_white_space(std::string_view text) {
  // Repeats until a full pass removes nothing, because stripping one entry can expose an earlier
  // one: for " \n5" the first pass takes the space, the second the line break.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const auto space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::optional<std::uint32_t> parse_lock_pid(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  // Without this, blank text or a lone "+" would yield 0.
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value cannot overflow 64 bits; 4294967296 is refused at its last
    // digit.
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace vx
