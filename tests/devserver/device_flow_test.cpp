// Device authorization against a real devserver, seen from a plain client.
#include <gtest/gtest.h>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

// Runs a devserver per test with a 5 second poll interval and codes that live 60 seconds. Both are
// measured on the server's own clock, which the tests move with advance_clock, so no test has to
// sleep.
class DeviceFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DevServerOptions options;
    options.device_interval_secs = 5;
    options.device_expires_in_secs = 60;
    server_ = DevServer::start(options);
    http_ = std::make_unique<Http>(server_->origin());
  }

  Answer poll(const std::string& device_code) {
    return http_->post("/api/v1/device/token", token_poll_body(device_code));
  }

  // Polls are spaced by the interval on the server's clock, so they are on time.
  Answer poll_on_time(const std::string& device_code) {
    // Must equal the device_interval_secs set in SetUp: a smaller step would turn the polls into
    // slow_down answers.
    server_->advance_clock(5);
    return poll(device_code);
  }

  // Declared before the client, so the client is destroyed first and the server outlives it.
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<Http> http_;
};

TEST_F(DeviceFlowTest, PendingUntilApprovedThenOneTokenPair) {
  const json code = request_device_code(*http_);
  EXPECT_EQ(code["verification_uri"], server_->origin() + "/device");
  EXPECT_EQ(code["verification_uri_complete"],
            server_->origin() + "/device?user_code=" + code["user_code"].get<std::string>());
  EXPECT_EQ(code["expires_in"], 60);
  EXPECT_EQ(code["interval"], 5);
  const std::string device_code = code["device_code"];

  // The first poll may come straight after the code is issued; the interval only counts between
  // polls.
  Answer pending = poll(device_code);
  EXPECT_EQ(pending.status, 400);
  EXPECT_EQ(pending.body_json()["error"], "authorization_pending");

  server_->approve_device(code["user_code"]);
  // The pending poll above started the interval, so without moving the clock this one would be
  // answered with slow_down instead of the tokens.
  const Answer granted = poll_on_time(device_code);
  ASSERT_EQ(granted.status, 200) << granted.body;
  const json tokens = granted.body_json();
  EXPECT_TRUE(tokens["access_token"].is_string());
  EXPECT_TRUE(tokens["refresh_token"].is_string());
  EXPECT_EQ(tokens["token_type"], "Bearer");
  // Lifetimes are in seconds: 15 minutes for the access token and 30 days for the refresh token.
  EXPECT_EQ(tokens["expires_in"], 900);
  EXPECT_EQ(tokens["refresh_expires_in"], 2592000);
  EXPECT_EQ(tokens["scope"], "sync:read sync:write files:read files:write");
  EXPECT_EQ(tokens["user"]["email"], kDemoEmail);
  EXPECT_EQ(tokens["user"]["name"], kDemoName);
  EXPECT_TRUE(tokens["user"]["id"].is_string());
  // Only the presence of these two keys is required, so a null value passes.
  EXPECT_TRUE(tokens["user"].contains("practice_name"));
  EXPECT_TRUE(tokens["user"].contains("avatar_url"));

  // Puts the new access token to use on the sync feed, beyond checking that it is a string.
  delta(*http_, tokens["access_token"], kInitialCursorQuery);
  // The code is spent: a second exchange gets nothing.
  EXPECT_EQ(poll_on_time(device_code).body_json()["error"], "invalid_grant");
}

TEST_F(DeviceFlowTest, PollingFasterThanTheIntervalIsSlowedDown) {
  const std::string device_code = request_device_code(*http_)["device_code"];
  EXPECT_EQ(poll(device_code).body_json()["error"], "authorization_pending");
  // No time has passed since the first poll, so the interval grows by 5 seconds, from 5 to 10.
  const json slow = poll(device_code).body_json();
  EXPECT_EQ(slow["error"], "slow_down");
  EXPECT_EQ(slow["interval"], 10);
  // The raised interval holds from now on: 5 s is too fast now, and raises it again.
  const json slower = poll_on_time(device_code).body_json();
  EXPECT_EQ(slower["error"], "slow_down");
  EXPECT_EQ(slower["interval"], 15);
  // Waiting the full raised interval brings back the ordinary pending answer. In all 20 seconds
  // have passed, well within the 60 the code lives, so expiry plays no part.
  server_->advance_clock(15);
  EXPECT_EQ(poll(device_code).body_json()["error"], "authorization_pending");
}

TEST_F(DeviceFlowTest, DeniedAndExpiredCodesEndThePoll) {
  const json denied = request_device_code(*http_);
  server_->deny_device(denied["user_code"]);
  EXPECT_EQ(poll_on_time(denied["device_code"]).body_json()["error"], "access_denied");

  const json late = request_device_code(*http_);
  // One second past the lifetime. This code was requested after the clock moved for the denied
  // one, so its 60 seconds start from there.
  server_->advance_clock(61);
  EXPECT_EQ(poll(late["device_code"]).body_json()["error"], "expired_token");
  // Approval is refused as well once the code has expired, not just the poll.
  EXPECT_THROW(server_->approve_device(late["user_code"]), DevServerError);
}

TEST_F(DeviceFlowTest, VerificationPageApprovesInABrowserForm) {
  const json code = request_device_code(*http_);
  const std::string user_code = code["user_code"];
  // The client is already bound to the server's origin and takes paths, so the absolute link is
  // cut down to its path first.
  const Answer page =
      http_->get(Http::path_of(code["verification_uri_complete"].get<std::string>()));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.content_type.find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"" + user_code + "\""), std::string::npos);

  // Typed in lower case, as a person might.
  std::string typed = user_code;
  for (char& c : typed) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Form encoding: %40 stands for the @ of the address.
  const std::string form = "user_code=" + typed + "&email=demo%40vellumox.test&decision=approve";
  // A form posted from another site's page is refused.
  httplib::Client browser(server_->origin());
  // Uses httplib directly to set the Origin header, the only thing that differs between this post
  // and the next.
  const auto forged = browser.Post("/device", {{"Origin", "http://attacker.example"}}, form,
                                   "application/x-www-form-urlencoded");
  // The result is empty when no response arrived, so it has to be checked before it is
  // dereferenced.
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403);
  // The same form now goes through, so the refused post did not use up the code, and the
  // lower-case spelling still matches it.
  const auto approved = browser.Post("/device", {{"Origin", server_->origin()}}, form,
                                     "application/x-www-form-urlencoded");
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, 200) << approved->body;
  EXPECT_EQ(poll_on_time(code["device_code"]).status, 200);
}

TEST_F(DeviceFlowTest, MalformedRequestsAreRefusedWithAnErrorRecord) {
  // A genuine device code, so the first case can fail only on its grant type. The other altered
  // bodies likewise start from a valid one and change a single field.
  const std::string device_code = request_device_code(*http_)["device_code"];
  json wrong_grant = token_poll_body(device_code);
  wrong_grant["grant_type"] = "authorization_code";
  json unknown_client = device_code_body();
  unknown_client["client_id"] = "someone-else";
  json numeric_name = device_code_body();
  numeric_name["device_name"] = 7;
  json no_scope = device_code_body();
  no_scope.erase("scope");
  // Bodies are kept as text because several could not be held in a json value: one is cut off, one
  // has a second value after the object, and one names client_id twice, where a parser that keeps
  // the last would see a valid client.
  struct Case {
    const char* path;
    std::string body;
    const char* error;
  } cases[] = {
      {"/api/v1/device/token", wrong_grant.dump(), "unsupported_grant_type"},
      {"/api/v1/device/code", unknown_client.dump(), "invalid_client"},
      {"/api/v1/device/code", "{\"client_id\": ", "invalid_request"},
      {"/api/v1/device/code", device_code_body().dump() + " []", "invalid_request"},
      {"/api/v1/device/code", numeric_name.dump(), "invalid_request"},
      {"/api/v1/device/code", no_scope.dump(), "invalid_request"},
      {"/api/v1/device/code",
       R"({"client_id":"x","client_id":"vellumox-qorv-desktop","client_version":"0.1.0",)"
       R"("device_name":"h","scope":"sync:read"})",
       "invalid_request"},
      {"/api/v1/device/refresh", R"({"client_id":"vellumox-qorv-desktop"})", "invalid_request"},
  };
  for (const auto& c : cases) {
    const Answer answer = http_->post(c.path, c.body);
    EXPECT_EQ(answer.status, 400) << c.path << " " << c.body;
    EXPECT_EQ(answer.body_json()["error"], c.error) << c.body;
    EXPECT_TRUE(answer.body_json()["message"].is_string());
  }
  // The body is valid and only its content type is wrong, so the type alone must cause the
  // refusal.
  const Answer form =
      http_->post_with_type("/api/v1/device/code", device_code_body().dump(), "text/plain");
  EXPECT_EQ(form.status, 400);
}

// Starts its own server because the fixture does not turn on auto_approve. Nobody approves the
// code and the clock is not moved, yet the first poll already returns tokens.
TEST(DeviceFlowAutoApproveTest, FirstPollGetsTokensForTheDemoUser) {
  DevServerOptions options;
  options.auto_approve = true;
  auto server = DevServer::start(options);
  Http http(server->origin());
  const json code = request_device_code(http);
  const Answer granted = http.post("/api/v1/device/token", token_poll_body(code["device_code"]));
  ASSERT_EQ(granted.status, 200) << granted.body;
  EXPECT_EQ(granted.body_json()["user"]["email"], kDemoEmail);
}

}  // namespace
}  // namespace vx::testing
