// State that survives a restart of the server.
#include <gtest/gtest.h>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

TEST(RestartTest, StateAndAddressesSurviveARestart) {
  auto server = DevServer::start();
  Http http(server->origin());
  const TokenPair tokens = server->issue_tokens(kDemoEmail);
  const std::string kept = upload(http, tokens.access_token, "kept.txt", "kept bytes");
  const std::string gone = upload(http, tokens.access_token, "gone.txt", "gone bytes");
  ASSERT_EQ(http.del("/api/v1/sync/files/" + gone, tokens.access_token).status, 200);
  // Only registers the upload. The bytes and the completing call follow after the restart, so the
  // pending entry itself has to survive.
  const json pending = upload_init(http, tokens.access_token, "late.txt", "late");
  // Taken after the deletion, so nothing is newer than this cursor and it must still give an empty
  // list of changes after the restart.
  const std::string cursor = delta(http, tokens.access_token, kInitialCursorQuery)["cursor"];
  const std::string origin = server->origin();

  server->restart();
  EXPECT_EQ(server->origin(), origin);
  const json feed = delta(http, tokens.access_token, kInitialCursorQuery);
  // One entry, not three: the deleted file appears under deleted_ids instead, and an upload that
  // was never completed is not listed.
  ASSERT_EQ(feed["changed"].size(), 1u);
  EXPECT_EQ(feed["changed"][0]["id"], kept);
  EXPECT_EQ(feed["deleted_ids"], json::array({gone}));
  EXPECT_EQ(delta(http, tokens.access_token, cursor_query(cursor))["changed"].size(), 0u);
  EXPECT_EQ(download(http, tokens.access_token, kept), "kept bytes");
  // An upload registered before the restart completes after it.
  EXPECT_EQ(http.put(Http::path_of(pending["upload_url"]), "late").status, 200);
  EXPECT_EQ(http.post("/api/v1/sync/upload/complete", json{{"file_id", pending["file_id"]}},
                      tokens.access_token)
                .status,
            200);
  // Refreshing comes last because it ends the access token that the calls above still use.
  EXPECT_EQ(http.post("/api/v1/device/refresh",
                      json{{"client_id", kClientId}, {"refresh_token", tokens.refresh_token}})
                .status,
            200);
}

TEST(RestartTest, ServerIsUnreachableWhileStopped) {
  auto server = DevServer::start();
  Http http(server->origin());
  server->stop();
  EXPECT_FALSE(server->running());
  // Status 0 means that no HTTP answer came. After the restart the same request without a token
  // gets 401, which is enough to show that the server answers again.
  EXPECT_EQ(http.get("/api/v1/sync/delta").status, 0);
  server->restart();
  EXPECT_EQ(http.get("/api/v1/sync/delta").status, 401);
}

}  // namespace
}  // namespace vx::testing
