/*
 * Pins the texts and the classification of SyncError, and the way a SyncResult carries one to its
 * caller. Tables pair an error built by a factory function with the display text or the predicates
 * expected of it, and a failed row names itself by its debug text. Two small functions that halve
 * a number then chain results, so that an error raised in the inner one surfaces in the outer one.
 */
#include "error/sync_error.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(SyncError, DisplayTextsAreExact) {
  struct Case {
    SyncError error;
    std::string display;
  };
  // The texts are compared whole: an API error with an empty message keeps its colon and trailing
  // space.
  const Case cases[] = {
      {SyncError::network("timeout"), "API request failed: timeout"},
      {SyncError::api(503, ""), "API returned error 503: "},
      {SyncError::auth_expired(), "Authentication expired \u2014 re-login required"},
      {SyncError::io("/x/y", "No such file or directory"),
       "IO error on /x/y: No such file or directory"},
      {SyncError::database("database is locked"), "Database error: database is locked"},
      {SyncError::config("Cannot resolve OS config directory"),
       "Configuration error: Cannot resolve OS config directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display) << c.error.debug();
  }
}

TEST(SyncError, EmDashMessagesHaveTheirByteLengths) {
  // The text has 42 characters, but the dash takes three bytes in UTF-8, which makes 44.
  EXPECT_EQ(SyncError::auth_expired().display().size(), 44u);
}

TEST(SyncError, DebugShowsKindAndPayload) {
  // In these raw literals a backslash is a real character: quotes and line breaks in a payload
  // must come out escaped.
  EXPECT_EQ(SyncError::api(503, "").debug(), R"(Api { status: 503, message: "" })");
  EXPECT_EQ(SyncError::io("a\"b", "gone").debug(), R"(Io { path: "a\"b", source: "gone" })");
  EXPECT_EQ(SyncError::auth_expired().debug(), "AuthExpired");
  EXPECT_EQ(SyncError::network("line\nbreak").debug(), R"(Network("line\nbreak"))");
}

TEST(SyncError, Predicates) {
  struct Case {
    SyncError error;
    bool retryable;
    bool auth;
  };
  // The rows sit on the edges of the retryable range: 429 and 500 to 599 are in, 499 and 600 are
  // out. A plain 401 counts as an auth error just as auth_expired() does.
  const Case cases[] = {
      {SyncError::network("x"), true, false},         {SyncError::api(503, ""), true, false},
      {SyncError::api(500, ""), true, false},         {SyncError::api(599, ""), true, false},
      {SyncError::api(429, ""), true, false},         {SyncError::api(499, ""), false, false},
      {SyncError::api(600, ""), false, false},        {SyncError::api(401, ""), false, true},
      {SyncError::api(200, "no data"), false, false}, {SyncError::auth_expired(), false, true},
      {SyncError::database("x"), false, false},       {SyncError::config("x"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.is_retryable(), c.retryable) << c.error.debug();
    EXPECT_EQ(c.error.is_auth_error(), c.auth) << c.error.debug();
  }
}

SyncResult<int> half(int n) {
  if (n % 2 != 0) {
    return err(SyncError::config("odd"));
  }
  return n / 2;
}

// 8 becomes 4 and then 2; 6 becomes 3, which the second halving refuses as odd.
SyncResult<int> quarter(int n) {
  VX_TRY_ASSIGN(int h, half(n));
  return half(h);
}

TEST(Result, PropagatesTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  auto r = quarter(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "odd");
}

}  // namespace
}  // namespace vx
