#include "text/utf8.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

constexpr std::string_view R = kReplacementUtf8;

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) {
    out += part;
  }
  return out;
}

TEST(Utf8, ValidatesAndReplacesEachMaximalIllFormedPartOnce) {
  struct Case {
    std::string_view bytes;
    std::string lossy;  // empty: the input comes back unchanged (valid)
  };
  const Case cases[] = {
      {"", ""},
      {"plain", ""},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", ""},  // é 中 😀
      {"\xF4\x8F\xBF\xBF", ""},                      // U+10FFFF
      {"\xEF\xBF\xBD", ""},                          // U+FFFD itself
      {"bad \xFF byte", cat({"bad ", R, " byte"})},
      {"\xFF\xFF", cat({R, R})},
      {"\x80", std::string(R)},                 // continuation without a lead
      {"\xC0\xAF", cat({R, R})},                // overlong "/": C0 is never a lead
      {"\xE0\x80\xAF", cat({R, R, R})},         // overlong: E0 80 is no prefix
      {"\xED\xA0\x80", cat({R, R, R})},         // surrogate U+D800
      {"\xF4\x90\x80\x80", cat({R, R, R, R})},  // above U+10FFFF
      {"\xE2\x82", std::string(R)},             // truncated: one maximal part
      {"\xF0\x9F\x98", std::string(R)},         // truncated four-byte form
      {"\xE2\x28\xA1", cat({R, "(", R})},       // bad continuation
      {"a\xF0\x9F\x98"
       "b",
       cat({"a", R, "b"})},  // cut short mid-text
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.bytes));
    const bool valid = c.lossy.empty();
    EXPECT_EQ(is_valid_utf8(c.bytes), valid) << shown;
    const std::string lossy = utf8_lossy(c.bytes);
    EXPECT_EQ(lossy, valid ? std::string(c.bytes) : c.lossy) << shown;
    EXPECT_TRUE(is_valid_utf8(lossy)) << shown;
    // The wide form carries the same replacements.
    EXPECT_EQ(utf16_to_utf8_lossy(utf8_to_utf16_lossy(c.bytes)), lossy) << shown;
  }
}

TEST(Utf16, PairsSurrogatesAndReplacesUnpairedOnes) {
  struct Case {
    std::wstring units;
    std::string utf8;
    bool valid;
  };
  const Case cases[] = {
      {L"", "", true},
      {L"caf\u00e9", "caf\xC3\xA9", true},
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80", true},  // 😀
      {std::wstring{L'a', wchar_t(0xD800)}, cat({"a", R}), false},                 // high, then end
      {std::wstring{wchar_t(0xDC00), L'b'}, cat({R, "b"}), false},                 // low alone
      {std::wstring{wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDC00)},
       cat({R, "\xF0\x90\x80\x80"}), false},  // an unpaired high before a pair
      {std::wstring{wchar_t(0xFFFD)}, std::string(R), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8_lossy(c.units), c.utf8) << c.utf8;
    EXPECT_EQ(is_valid_utf16(c.units), c.valid) << c.utf8;
    if (c.valid) {
      EXPECT_EQ(utf8_to_utf16_lossy(c.utf8), c.units) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace vx
