// AuthError texts and the strict reading of the device endpoints' records.
#include <gtest/gtest.h>

#include "auth/auth_error.h"
#include "auth/device_records.h"

namespace vx::auth {
namespace {

TEST(AuthError, TextsShownToTheUser) {
  // display() puts its prefix before the detail and leaves the detail as it is, so one with a
  // colon of its own gives `Server error: HTTP 503: busy`.
  const std::pair<AuthError, std::string> cases[] = {
      {AuthError::network("timed out"), "Network error: timed out"},
      {AuthError::access_denied(), "Access denied by user"},
      {AuthError::expired_token(), "Device code expired"},
      {AuthError::timed_out(), "Authorization timed out"},
      {AuthError::rate_limited(60), "Rate limited, retry after 60s"},
      {AuthError::session_expired(), "Session expired or revoked"},
      {AuthError::cancelled(), "Login cancelled"},
      {AuthError::server("HTTP 503: busy"), "Server error: HTTP 503: busy"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.display(), text);
  }
}

TEST(DeviceRecords, ReadsEveryMemberAndSkipsUnknownOnes) {
  const auto code = read_device_code_response(
      R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://x/device",)"
      R"("verification_uri_complete":"https://x/device?user_code=ABCD-EFGH","expires_in":900,)"
      R"("interval":5,"extra":true})");
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(code->user_code, "ABCD-EFGH");
  EXPECT_EQ(code->verification_uri_complete, "https://x/device?user_code=ABCD-EFGH");
  EXPECT_EQ(code->expires_in, 900u);
  EXPECT_EQ(code->interval, 5u);

  // `practice_name` is null here and must not make the read fail.
  const auto tokens = read_token_response(
      R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":900,)"
      R"("refresh_expires_in":2592000,"scope":"sync:read","user":{"id":"1","email":"e",)"
      R"("name":"N","practice_name":null}})");
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->refresh_expires_in, 2592000u);
  EXPECT_EQ(tokens->user.name, "N");

  // Null stands for absent in both optional members, so `interval` becomes nullopt and not 0.
  const auto error =
      read_api_error_response(R"({"error":"slow_down","message":null,"interval":null})");
  ASSERT_TRUE(error.ok()) << error.error();
  EXPECT_EQ(error->message, std::nullopt);
  EXPECT_EQ(error->interval, std::nullopt);
}

TEST(DeviceRecords, RejectsWhatIsNotTheRecord) {
  // Has no braces, so that a case can append members before closing the object.
  // `refresh_expires_in` is absent: closing the text at once gives the missing-member case, and
  // the other refresh cases add it themselves.
  const std::string refresh_members =
      R"("access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":900)";
  struct Case {
    Result<bool, std::string> read;
    std::string error_contains;
  };
  // Turns results of different record types into one Result<bool, std::string>, so that a single
  // table can hold calls to several readers. The value on success carries nothing; only the error
  // text is compared.
  const auto outcome = [](auto result) -> Result<bool, std::string> {
    if (result.ok()) {
      return true;
    }
    return err(result.error());
  };
  // The readers run while this table is built, and the loop only inspects their results. The last
  // text lacks members and also has trailing characters, yet it must give `parse error`: syntax
  // over the whole text is settled before missing members are reported.
  const Case cases[] = {
      {outcome(read_refresh_response("{" + refresh_members + "}")),
       "missing member `refresh_expires_in`"},
      {outcome(read_refresh_response("{" + refresh_members +
                                     R"(,"refresh_expires_in":1,"expires_in":2})")),
       "duplicate member `expires_in`"},
      {outcome(read_refresh_response("{" + refresh_members + R"(,"refresh_expires_in":1.0})")),
       "`refresh_expires_in` must be a non-negative 64-bit integer"},
      {outcome(read_api_error_response(R"({"message":"no code"})")), "missing member `error`"},
      {outcome(read_api_error_response(R"({"error":"slow_down","interval":-5})")),
       "`interval` must be a non-negative 64-bit integer or null"},
      {outcome(read_api_error_response("Too Many Requests")), "parse error"},
      {outcome(read_device_code_response(R"({"device_code":"d"} trailing)")), "parse error"},
  };
  for (const auto& c : cases) {
    // A reader that accepts its input ends the test here, because error() is read next.
    ASSERT_FALSE(c.read.ok()) << c.error_contains;
    EXPECT_NE(c.read.error().find(c.error_contains), std::string::npos) << c.read.error();
  }
}

}  // namespace
}  // namespace vx::auth
