// The service's acceptance rules for names, checksums and JSON bodies.
#include "input_rules.h"

#include <gtest/gtest.h>

#include "json_body.h"

namespace vx::devserver {
namespace {

// The rule returns nullopt for an accepted name. Dots are judged by whole path segments:
// "..dots.." and ".hidden" pass, while "." and ".." are refused alone or between slashes.
TEST(FileNameRule, AcceptsRelativePathsAndRefusesEscapes) {
  for (const char* name : {"a.txt", "dir/sub/file name (1).txt", ".hidden", "..dots..",
                           "\xc3\xa9t\xc3\xa9.txt", "x/.y", "c:x", "a/b:c.txt"}) {
    EXPECT_EQ(check_file_name(name), std::nullopt) << name;
  }
  // The explicit length of 5 keeps the zero byte in the string. "\xc3" is a UTF-8 lead byte
  // without its continuation. The 256-character name is refused although it contains only plain
  // letters, so length alone is enough.
  const std::string refused[] = {"",
                                 "/abs",
                                 "dir/",
                                 "a//b",
                                 ".",
                                 "..",
                                 "a/../b",
                                 "a/./b",
                                 "a\\b",
                                 "bad\x01",
                                 "del\x7f",
                                 std::string("nul\0x", 5),
                                 "\xc3",
                                 "\xed\xa0\x80",  // an encoded surrogate
                                 "\xc0\xaf",      // an overlong "/"
                                 std::string(256, 'a'),
                                 std::string(1025, 'a')};
  for (const auto& name : refused)
    EXPECT_NE(check_file_name(name), std::nullopt) << name;
}

TEST(ChecksumRule, WantsSixtyFourLowerCaseHexDigits) {
  const std::string good(64, 'a');
  EXPECT_EQ(check_checksum(good), std::nullopt);
  EXPECT_EQ(check_checksum("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
            std::nullopt);
  // The lengths sit one below and one above 64, and 'g' is the first letter past the hex digits.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                 std::string(64, 'g'), std::string()}) {
    EXPECT_NE(check_checksum(bad), std::nullopt) << bad;
  }
}

TEST(StrictJson, RefusesRepeatsTrailingDataAndNonObjects) {
  // The key "b" appears twice here but in different objects, so it is no repeat. The refused
  // {"b":1,"b":1} shows that repeats count inside nested objects too, even with equal values; a
  // plain json::parse would accept them.
  EXPECT_TRUE(parse_json_object(R"( {"a": {"b": 1, "c": [{"b": 2}]}} )").ok());
  for (const char* text : {R"({"a":1,"a":2})", R"({"o":{"b":1,"b":1}})", R"({"a":1} {})", R"([1])",
                           R"("text")", "", "{", R"({"a":1}x)"}) {
    EXPECT_FALSE(parse_json_object(text).ok()) << text;
  }
}

TEST(StrictJson, CountsAreNonNegativeIntegersOnly) {
  // 12.0 and 1e3 are whole numbers in value but floats in JSON form, so both are refused. "big" is
  // 2^63, one more than a signed 64-bit integer can hold.
  const json body = json::parse(
      R"({"int": 12, "float": 12.0, "exp": 1e3, "neg": -1, "text": "12", "big": 9223372036854775808})");
  const std::pair<const char*, bool> cases[] = {{"int", true},  {"float", false}, {"exp", false},
                                                {"neg", false}, {"text", false},  {"big", false}};
  for (const auto& [member, accepted] : cases) {
    // A new Members for each case keeps one refusal from affecting the next, since the verdict is
    // read from ok() and not from what count returns.
    Members m(body);
    m.count(member);
    EXPECT_EQ(m.ok(), accepted) << member;
  }
}

}  // namespace
}  // namespace vx::devserver
