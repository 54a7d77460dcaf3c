#include "config/utf8.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},  // é 中 😀
      {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
      {"\xFF", false},
      {"\x80", false},              // continuation without a lead
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"\xE2\x28\xA1", false},      // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
}  // namespace vx
