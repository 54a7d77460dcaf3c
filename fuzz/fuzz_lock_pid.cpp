// The lock file's process id. Whatever is accepted is exactly the decimal
// digits of the text, with nothing around them but white space and one "+";
// digits alone are read as the number they spell when it fits 32 bits.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "main/instance_lock.h"

namespace {

using vx::fuzz::require;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vx::fuzz::as_text(data, size);
  const auto pid = vx::parse_lock_pid(text);

  std::string digits;
  std::size_t plus_signs = 0;
  for (const char c : text) {
    if (is_digit(c)) {
      digits += c;
    }
    plus_signs += c == '+' ? 1 : 0;
  }
  if (!digits.empty() && digits.size() == text.size()) {
    std::uint32_t expected = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    const bool fits = ec == std::errc() && end == digits.data() + digits.size();
    require(pid.has_value() == fits && (!fits || *pid == expected),
            "plain digits read as their number");
  }
  if (!pid) {
    return 0;
  }
  require(plus_signs <= 1, "at most one sign");
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    require(value <= UINT32_MAX, "the digits fit 32 bits");
  }
  require(!digits.empty() && value == *pid, "the id is the digits of the text");
  // The digits form one run: nothing but white space or the sign between them.
  const auto first = text.find_first_of("0123456789");
  const auto last = text.find_last_of("0123456789");
  require(last - first + 1 == digits.size(), "the digits are contiguous");
  require(plus_signs == 0 || (first > 0 && text[first - 1] == '+'), "the sign leads the digits");
  const std::string written = " +" + std::to_string(*pid) + "\r\n";
  require(vx::parse_lock_pid(written) == pid, "a written id reads back");
  return 0;
}
