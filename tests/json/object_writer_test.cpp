// Objects written member by member: order, escapes, numbers, and text that
// is not UTF-8.
#include "json/object_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/document.h"

namespace vx::json {
namespace {

TEST(JsonObjectWriter, WritesCompactMembersInTheOrderAdded) {
  ObjectWriter inner;
  inner.add_string("z", "last").add_string_or_null("a", std::nullopt);
  ObjectWriter object;
  object.add_string("b", "quote \" backslash \\ line\n control \x01")
      .add_integer("a", std::int64_t{-1})
      .add_integer("max", std::numeric_limits<std::uint64_t>::max())
      .add_string_or_null("present", std::string("x"))
      .add_string_or_null("absent", std::nullopt)
      .add_object("inner", inner)
      .add_string("caf\xC3\xA9", "\xE2\x82\xAC");
  const std::string expected = R"({"b":"quote \" backslash \\ line\n control \u0001","a":-1,)"
                               R"("max":18446744073709551615,"present":"x","absent":null,)"
                               R"("inner":{"z":"last","a":null},)"
                               "\"caf\xC3\xA9\":\"\xE2\x82\xAC\"}";
  EXPECT_EQ(object.text(), expected);
  const auto checked = object.utf8_checked_text();
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(*checked, expected);
  EXPECT_TRUE(Document::parse(expected).ok());
}

TEST(JsonObjectWriter, TextThatIsNotUtf8IsReplacedOrRefusedWithoutQuotingIt) {
  ObjectWriter object;
  object.add_string("token", "secret\xFF");
  EXPECT_EQ(object.text(), "{\"token\":\"secret\xEF\xBF\xBD\"}");
  const auto checked = object.utf8_checked_text();
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "a text member is not valid UTF-8");

  ObjectWriter nested;
  nested.add_object("user", ObjectWriter().add_string_or_null("name", std::string("\xC0")));
  EXPECT_FALSE(nested.utf8_checked_text().ok());
}

TEST(JsonObjectWriter, AnEmptyObject) {
  EXPECT_EQ(ObjectWriter().text(), "{}");
}

}  // namespace
}  // namespace vx::json
