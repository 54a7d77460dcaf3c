/*
 * Checks the JSON form of stored credentials in both directions: the exact text written, what the
 * reader tolerates, and which error it gives for a bad record. Most bad records are put together
 * from a good member list and a good user object with one thing changed, so that the error can be
 * tied to that change. The last test makes both the reader and the writer fail on text with a
 * secret in it and checks that the error does not repeat it.
 */
#include "auth/credentials_json.h"

#include <gtest/gtest.h>

namespace vx::auth {
namespace {

const char* const kUser =
    R"({"id":"u-1","email":"ann@example.test","name":"Ann","practice_name":"Clinic","avatar_url":null})";

// `members` must not be empty, because a comma follows it. It is pasted in as written, so a case
// can leave out, repeat or mistype a member while the user part stays good.
std::string record_with(const std::string& members) {
  return "{" + members + R"(,"user":)" + kUser + "}";
}

const std::string kGoodMembers =
    R"("access_token":"at","refresh_token":"rt","access_token_expires_at":100,"refresh_token_expires_at":200)";

TEST(CredentialsJson, WritesCompactMembersInFixedOrderWithNullsForAbsentProfile) {
  // The empty braces at the end leave `avatar_url` absent; it is still written, as null, rather
  // than left out.
  const StoredCredentials credentials{"at", "rt", 100, 200,
                                      UserInfo{"u-1", "ann@example.test", "Ann", "Clinic", {}}};
  const auto text = credentials_to_json(credentials);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"access_token":"at","refresh_token":"rt","access_token_expires_at":100,)"
            R"("refresh_token_expires_at":200,"user":{"id":"u-1","email":"ann@example.test",)"
            R"("name":"Ann","practice_name":"Clinic","avatar_url":null}})");
  const auto back = credentials_from_json(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, credentials);
}

TEST(CredentialsJson, AcceptsUnknownMembersAndAbsentOptionalProfile) {
  // 18446744073709551615 is 2^64 - 1, the largest expiry the field can hold; the next number up is
  // among the rejected cases below. The blanks and the newline around the object must not count as
  // trailing data.
  const auto read = credentials_from_json(
      R"( {"zzz":[1,{"a":2}],"access_token":"at","refresh_token":"rt","access_token_expires_at":1,)"
      R"("refresh_token_expires_at":18446744073709551615,"user":{"id":"7","email":"e","name":"n"}} )"
      "\n");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->refresh_token_expires_at, 18446744073709551615u);
  EXPECT_EQ(read->user.practice_name, std::nullopt);
  EXPECT_EQ(read->user.avatar_url, std::nullopt);
}

TEST(CredentialsJson, RejectsMalformedRecordsNamingTheFault) {
  struct Case {
    std::string text;
    std::string error_contains;
  };
  // Expiry times must be written as plain unsigned integers: -1, 1.5 and 2^64 all give the same
  // message. The checks also reach into `user`, where a second `id` or a missing `name` is
  // reported by the inner member's own name. Text after the closing brace is a parse error, even
  // if it is another object.
  const Case cases[] = {
      {"{" + kGoodMembers + "}", "missing member `user`"},
      {record_with(
           R"("refresh_token":"rt","access_token_expires_at":1,"refresh_token_expires_at":2)"),
       "missing member `access_token`"},
      {record_with(kGoodMembers + R"(,"access_token":"again")"), "duplicate member `access_token`"},
      {"{" + kGoodMembers + R"(,"user":{"id":"1","id":"2","email":"e","name":"n"}})",
       "duplicate member `id`"},
      {record_with(
           R"("access_token":"at","refresh_token":"rt","access_token_expires_at":-1,"refresh_token_expires_at":2)"),
       "`access_token_expires_at` must be a non-negative 64-bit integer"},
      {record_with(
           R"("access_token":"at","refresh_token":"rt","access_token_expires_at":1.5,"refresh_token_expires_at":2)"),
       "`access_token_expires_at` must be a non-negative 64-bit integer"},
      {record_with(
           R"("access_token":"at","refresh_token":"rt","access_token_expires_at":1,"refresh_token_expires_at":18446744073709551616)"),
       "`refresh_token_expires_at` must be a non-negative 64-bit integer"},
      {record_with(
           R"("access_token":7,"refresh_token":"rt","access_token_expires_at":1,"refresh_token_expires_at":2)"),
       "`access_token` must be a string"},
      {"{" + kGoodMembers + R"(,"user":{"id":1,"email":"e","name":"n"}})", "`id` must be a string"},
      {"{" + kGoodMembers + R"(,"user":{"id":"1","email":"e"}})", "missing member `name`"},
      {"{" + kGoodMembers + R"(,"user":"nobody"})", "`user` must be an object"},
      {record_with(kGoodMembers) + " x", "parse error"},
      {record_with(kGoodMembers) + "{}", "parse error"},
      {"[]", "an object was expected"},
      {"", "parse error"},
  };
  for (const auto& c : cases) {
    const auto read = credentials_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    // Matches a part of the message, so wording around the named member may change without
    // breaking the test.
    EXPECT_NE(read.error().find(c.error_contains), std::string::npos)
        << c.text << " gave: " << read.error();
  }
}

TEST(CredentialsJson, ErrorTextsNeverQuoteTheInput) {
  // The text stops right after the token, before the closing brace, so parsing fails with the
  // secret as the last thing read.
  const auto read = credentials_from_json(R"({"access_token":"secret-token-value)");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().find("secret-token"), std::string::npos) << read.error();

  // The byte 0xFF cannot occur in valid UTF-8, so this token cannot be written as JSON. The hyphen
  // also ends the hex escape, which would otherwise take in hex digits that follow.
  const auto written = credentials_to_json(StoredCredentials{"bad\xFF-secret", "rt", 1, 2, {}});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().find("secret"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace vx::auth
