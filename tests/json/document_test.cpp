// What the strict reader accepts, how it writes a value back, and what it
// says about texts it refuses.
#include "json/document.h"

#include <gtest/gtest.h>

#include "json/members.h"

namespace vx::json {
namespace {

TEST(JsonDocument, AcceptedTextsAndTheirCompactForm) {
  struct Case {
    std::string text;
    std::string compact;
  };
  const Case cases[] = {
      {" \t\r\n{\"b\":1, \"a\":[true,false,null]} \n", R"({"a":[true,false,null],"b":1})"},
      {R"("caf\u00e9 \ud83d\ude00")", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
      {"[]", "[]"},
      {"{}", "{}"},
      // The same name in different objects, and again after an object closed.
      {R"({"a":{"a":1},"b":{"a":2},"c":[{"a":3},{"a":4}]})",
       R"({"a":{"a":1},"b":{"a":2},"c":[{"a":3},{"a":4}]})"},
      // Integer literals stay integers over the whole 64-bit ranges.
      {"[18446744073709551615,-9223372036854775808,0]",
       "[18446744073709551615,-9223372036854775808,0]"},
      // A fraction or an exponent makes a number a fraction.
      {"[12.0,1e3,-2.5E-1]", "[12.0,1000.0,-0.25]"},
      // Too large for 64 bits: kept as a fraction, not refused.
      {"18446744073709551616", "1.8446744073709552e+19"},
  };
  for (const auto& c : cases) {
    const auto document = Document::parse(c.text);
    ASSERT_TRUE(document.ok()) << c.text << ": " << document.error();
    EXPECT_EQ(document->compact_text(), c.compact) << c.text;
  }
}

TEST(JsonDocument, RefusedTextsNamingTheFault) {
  struct Case {
    std::string why;
    std::string text;
    std::string error_contains;
  };
  const Case cases[] = {
      {"empty", "", "parse error at line 1, column 1"},
      {"only white space", " \n ", "parse error"},
      {"not JSON", "<html>oops</html>", "parse error"},
      {"a bare word", "Too Many Requests", "parse error"},
      {"trailing value", R"({"success":true} {})", "parse error"},
      {"trailing garbage", R"({"success":true}x)", "parse error"},
      {"trailing word", R"({"device_code":"d"} trailing)", "parse error"},
      {"two values", "1 2", "parse error"},
      {"trailing comma", "[1,]", "parse error"},
      {"single quotes", "{'a':1}", "parse error"},
      {"comment", "{} // done", "parse error"},
      {"NaN", "[NaN]", "parse error"},
      {"leading zero", "[01]", "parse error"},
      {"unclosed object", R"({"a":1)", "parse error"},
      {"invalid UTF-8", "{\"error\":\"\xFF\"}", "parse error"},
      {"overlong UTF-8", "\"\xC0\x80\"", "parse error"},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", "parse error"},
      {"lone surrogate escape", R"("\ud800")", "parse error"},
      {"control character in a string", "\"a\x01\"", "parse error"},
      {"beyond a double", "[1e999]", "unreadable JSON"},
      {"duplicate member", R"({"success":true,"success":true})", "duplicate member `success`"},
      {"duplicate member, other value", R"({"expires_in":1,"a":0,"expires_in":2})",
       "duplicate member `expires_in`"},
      {"duplicate member inside an object", R"({"user":{"id":"1","id":"2"}})",
       "duplicate member `id`"},
      {"duplicate member inside an array", R"([{"id":"f","id":"g"}])", "duplicate member `id`"},
      {"duplicates in two objects: the first is named", R"([{"b":1,"b":2},{"a":1,"a":2}])",
       "duplicate member `b`"},
  };
  for (const auto& c : cases) {
    const auto document = Document::parse(c.text);
    ASSERT_FALSE(document.ok()) << c.why;
    EXPECT_NE(document.error().find(c.error_contains), std::string::npos)
        << c.why << " gave: " << document.error();
  }
}

TEST(JsonDocument, ExactRefusalTexts) {
  EXPECT_EQ(Document::parse(R"({"a":1,"a":2})").error(), "duplicate member `a`");
  EXPECT_EQ(Document::parse("[1e999]").error(), "unreadable JSON");
  EXPECT_EQ(Document::parse_object("[]").error(), "an object was expected");
  EXPECT_EQ(Document::parse_object("null").error(), "an object was expected");
  EXPECT_EQ(Document::parse_object("").error().rfind("parse error at line 1, column 1: ", 0), 0u);
  EXPECT_TRUE(Document::parse_object(R"( {"a":[]} )").ok());
}

TEST(JsonDocument, RefusalsNeverQuoteTheInput) {
  const std::string texts[] = {
      R"({"access_token":"secret-token-value)",
      R"({"access_token":"secret-token-value"} secret-trailer)",
      R"({"access_token":secret-token-value})",
      "{\"access_token\":\"secret-token-value\xFF\"}",
      R"({"secret-name":1,"secret-name":2,"x":"secret-token-value"})",
      "[1e99999999999999999999]",
  };
  for (const auto& text : texts) {
    const auto document = Document::parse(text);
    ASSERT_FALSE(document.ok()) << text;
    EXPECT_EQ(document.error().find("secret-token"), std::string::npos) << document.error();
    EXPECT_EQ(document.error().find("last read"), std::string::npos) << document.error();
    EXPECT_EQ(document.error().find("json.exception"), std::string::npos) << document.error();
    EXPECT_EQ(document.error().find("99999"), std::string::npos) << document.error();
  }
}

TEST(JsonDocument, ValuesStayValidWhenTheDocumentMoves) {
  auto parsed = Document::parse(R"({"a":"b"})");
  ASSERT_TRUE(parsed.ok());
  const Value root = parsed->root();
  const Document moved = std::move(parsed).value();
  const auto member = string_member(root, "a");
  ASSERT_TRUE(member.ok()) << member.error();
  EXPECT_EQ(*member, "b");
}

}  // namespace
}  // namespace vx::json
