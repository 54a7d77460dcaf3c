// Token lifetimes, rotation, expiry and revocation.
#include <gtest/gtest.h>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

// Gives each test its own server and a newly issued token pair, so a moved clock or revoked tokens
// in one test cannot affect the next.
class TokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = DevServer::start();
    http_ = std::make_unique<Http>(server_->origin());
    tokens_ = server_->issue_tokens(kDemoEmail);
  }

  // Probes an access token through the change feed: 200 means the server accepts it, 401 that it
  // does not.
  int delta_status(const std::string& access_token) {
    return http_->get(std::string("/api/v1/sync/delta?") + kInitialCursorQuery, access_token)
        .status;
  }

  Answer device_refresh(const std::string& refresh_token) {
    return http_->post("/api/v1/device/refresh",
                       json{{"client_id", kClientId}, {"refresh_token", refresh_token}});
  }

  // Members are destroyed in reverse order, so the HTTP client goes before the server it talks to.
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<Http> http_;
  TokenPair tokens_;
};

TEST_F(TokensTest, DeviceRefreshRotatesBothTokens) {
  const Answer answer = device_refresh(tokens_.refresh_token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json fresh = answer.body_json();
  EXPECT_EQ(fresh["token_type"], "Bearer");
  // Lifetimes in seconds: 900 is 15 minutes, 2592000 is 30 days (30 * 86400).
  EXPECT_EQ(fresh["expires_in"], 900);
  EXPECT_EQ(fresh["refresh_expires_in"], 2592000);
  EXPECT_FALSE(fresh.contains("user"));
  EXPECT_NE(fresh["access_token"], tokens_.access_token);
  EXPECT_NE(fresh["refresh_token"], tokens_.refresh_token);

  EXPECT_EQ(delta_status(fresh["access_token"]), 200);
  // The clock has not been moved, so this 401 comes from the rotation and not from expiry.
  EXPECT_EQ(delta_status(tokens_.access_token), 401);
  // A refresh token works once: presenting the replaced one again is refused.
  const Answer reused = device_refresh(tokens_.refresh_token);
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.body_json()["error"], "invalid_grant");
}

TEST_F(TokensTest, AuthRefreshAnswersTheEnvelope) {
  const Answer answer =
      http_->post("/api/v1/auth/refresh", json{{"refresh_token", tokens_.refresh_token}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json body = answer.body_json();
  EXPECT_EQ(body["success"], true);
  EXPECT_TRUE(body["data"]["access_token"].is_string());
  EXPECT_TRUE(body["data"]["refresh_token"].is_string());
  EXPECT_EQ(delta_status(body["data"]["access_token"]), 200);
  EXPECT_EQ(delta_status(tokens_.access_token), 401);
  EXPECT_EQ(
      http_->post("/api/v1/auth/refresh", json{{"refresh_token", tokens_.refresh_token}}).status,
      401);
}

TEST_F(TokensTest, AccessTokensExpireWithTheirLifetime) {
  // 880 s is still inside the 900 s lifetime. The next 30 s bring the total to 910 and end the
  // access token, while the refresh token lives on.
  server_->advance_clock(880);
  EXPECT_EQ(delta_status(tokens_.access_token), 200);
  server_->advance_clock(30);
  EXPECT_EQ(delta_status(tokens_.access_token), 401);
  EXPECT_EQ(device_refresh(tokens_.refresh_token).status, 200);
}

TEST_F(TokensTest, ExpiredAccessTokensCanBeRefreshedRevokedOnesCannot) {
  // Without include_refresh only the access token expires, so the refresh below still succeeds.
  server_->expire_tokens(kDemoEmail);
  EXPECT_EQ(delta_status(tokens_.access_token), 401);
  const Answer refreshed = device_refresh(tokens_.refresh_token);
  ASSERT_EQ(refreshed.status, 200);
  const std::string access = refreshed.body_json()["access_token"];
  EXPECT_EQ(delta_status(access), 200);

  // Revoking hits the pair issued by the refresh just above, and unlike expiry it takes the
  // refresh token too.
  server_->revoke_tokens(kDemoEmail);
  EXPECT_EQ(delta_status(access), 401);
  EXPECT_EQ(device_refresh(refreshed.body_json()["refresh_token"]).status, 401);
}

TEST_F(TokensTest, ExpiringRefreshTokensEndsTheSession) {
  server_->expire_tokens(kDemoEmail, /*include_refresh=*/true);
  EXPECT_EQ(device_refresh(tokens_.refresh_token).status, 401);
}

TEST_F(TokensTest, FileApiWantsAValidBearerToken) {
  // The fixture creates no file, yet the download path must answer 401: the token is checked
  // before the file is looked up.
  const std::string paths[] = {std::string("/api/v1/sync/delta?") + kInitialCursorQuery,
                               "/api/v1/sync/download/file_1"};
  for (const auto& path : paths) {
    EXPECT_EQ(http_->get(path).status, 401) << path;
    EXPECT_EQ(http_->get(path, "not-a-token").status, 401) << path;
    // A valid token under the wrong scheme. The plain httplib client is used because the test sets
    // the Authorization header itself.
    httplib::Client basic(server_->origin());
    EXPECT_EQ(basic.Get(path, {{"Authorization", "Basic " + tokens_.access_token}})->status, 401);
  }
  // The empty body would not make a usable upload request, but the missing token has to be
  // reported first.
  EXPECT_EQ(http_->post("/api/v1/sync/upload/init", json::object()).status, 401);
  EXPECT_EQ(http_->post("/api/v1/sync/upload/complete", json{{"file_id", "x"}}).status, 401);
  EXPECT_EQ(http_->del("/api/v1/sync/files/x").status, 401);
  const Answer denied = http_->get(std::string("/api/v1/sync/delta?") + kInitialCursorQuery);
  EXPECT_EQ(denied.body_json()["success"], false);
}

}  // namespace
}  // namespace vx::testing
