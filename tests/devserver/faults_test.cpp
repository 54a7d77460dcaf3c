// Every kind of fault rule, seen from a plain client.
#include <gtest/gtest.h>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

// Each test gets its own fixture object and runs SetUp again, so rules added by one test are gone
// before the next. The tests depend on this, because several count exactly how many requests a
// rule answers.
class FaultTest : public ::testing::Test {
 protected:
  // The order matters: the client needs the running server's origin, and the token must come from
  // that same server.
  void SetUp() override {
    server_ = DevServer::start();
    http_ = std::make_unique<Http>(server_->origin());
    token_ = server_->issue_tokens(kDemoEmail).access_token;
  }

  Answer get_delta() {
    return http_->get(std::string("/api/v1/sync/delta?") + kInitialCursorQuery, token_);
  }
  // The storage address of a new file holding `bytes`.
  std::string stored_file_url(const std::string& name, const std::string& bytes) {
    // Tests call this before adding their rules, so none of its requests (init, PUT, complete and
    // the download lookup) meets a fault.
    const std::string id = upload(*http_, token_, name, bytes);
    return http_->get("/api/v1/sync/download/" + id, token_).body_json()["data"]["download_url"];
  }
  // A GET rule for storage transfers.
  static FaultRule storage_get_rule() {
    FaultRule rule;
    // Limiting the rule to GET keeps the PUT of an upload, which uses the same path prefix, from
    // matching it.
    rule.method = "GET";
    rule.path_prefix = kStoragePathPrefix;
    return rule;
  }
  // Fetches `url`, collecting what arrives; true iff the body came whole.
  bool fetch(const std::string& url, std::string& received) {
    // This uses httplib directly because Http drops the body of a failed transfer, while the
    // receiver below keeps the bytes that came before a cut. Bytes are appended, so callers pass
    // an empty string.
    httplib::Client client(server_->origin());
    return static_cast<bool>(
        client.Get(Http::path_of(url), [&](const char* data, std::size_t size) {
          received.append(data, size);
          return true;
        }));
  }

  std::unique_ptr<DevServer> server_;
  std::unique_ptr<Http> http_;
  std::string token_;
};

TEST_F(FaultTest, StatusRulesAnswerTheNextRequestsThenExpire) {
  FaultRule rule;
  rule.method = "GET";
  rule.path_prefix = "/api/v1/sync/";
  // The loop below uses up both answers, so the third request must reach the real handler and get
  // 200.
  rule.times = 2;
  rule.status = 503;
  rule.body = "maintenance";
  rule.content_type = "text/plain";
  server_->add_fault(rule);

  for (int i = 0; i < 2; ++i) {
    const Answer answer = get_delta();
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "maintenance");
    EXPECT_EQ(answer.content_type, "text/plain");
  }
  EXPECT_EQ(get_delta().status, 200);
}

TEST_F(FaultTest, RulesMatchMethodAndPathPrefixAndSpareAdminCalls) {
  FaultRule rule;
  rule.method = "POST";
  rule.path_prefix = "/api/v1/sync/upload/init";
  rule.status = 500;
  server_->add_fault(rule);
  rule.method = "";
  rule.path_prefix = "/admin";
  server_->add_fault(rule);

  EXPECT_EQ(get_delta().status, 200);
  EXPECT_NO_THROW(server_->list_files(kDemoEmail));
  // The first POST takes the injected 500. The second reaches the handler, which refuses the empty
  // object with 400, so the change of status shows that the rule was used once.
  EXPECT_EQ(http_->post("/api/v1/sync/upload/init", json::object(), token_).status, 500);
  EXPECT_EQ(http_->post("/api/v1/sync/upload/init", json::object(), token_).status, 400);
}

TEST_F(FaultTest, CutBodiesEndEarlyAndDroppedConnectionsAnswerNothing) {
  FaultRule cut;
  cut.path_prefix = "/api/v1/sync/delta";
  cut.cut_body_after = 5;
  server_->add_fault(cut);
  const Answer short_answer = get_delta();
  EXPECT_NE(short_answer.error, httplib::Error::Success);

  FaultRule drop;
  drop.path_prefix = "/api/v1/sync/delta";
  drop.drop_connection = true;
  server_->add_fault(drop);
  const Answer dropped = get_delta();
  // No response arrived, so Answer keeps its default status of 0 and only the error tells what
  // happened.
  EXPECT_EQ(dropped.status, 0);
  EXPECT_NE(dropped.error, httplib::Error::Success);

  // A 200 here means that both the cut and the drop rule were used up by one request each.
  EXPECT_EQ(get_delta().status, 200);
}

TEST_F(FaultTest, CutAndDropAlsoHitStorageTransfers) {
  const std::string bytes(100000, 'z');
  const std::string url = stored_file_url("big.txt", bytes);
  FaultRule cut = storage_get_rule();
  cut.cut_body_after = 1000;
  server_->add_fault(cut);
  std::string received;
  EXPECT_FALSE(fetch(url, received));
  // The transfer fails as a whole, yet exactly the first 1000 of the 100000 bytes were delivered
  // before the cut.
  EXPECT_EQ(received, bytes.substr(0, 1000));

  // The name stays but the content changes from 'z' to 'y'. With identical content the server
  // would return an empty upload_url and there would be nothing to PUT.
  const json ticket = upload_init(*http_, token_, "big.txt", std::string(100000, 'y'));
  FaultRule drop;
  drop.method = "PUT";
  drop.path_prefix = kStoragePathPrefix;
  drop.drop_connection = true;
  server_->add_fault(drop);
  EXPECT_EQ(http_->put(Http::path_of(ticket["upload_url"]), std::string(100000, 'y')).status, 0);
  // The dropped PUT does not spend the ticket: the same address accepts the retry.
  EXPECT_EQ(http_->put(Http::path_of(ticket["upload_url"]), std::string(100000, 'y')).status, 200);
}

TEST_F(FaultTest, DelayedRequestsOutlastAShortClientTimeout) {
  FaultRule slow;
  slow.path_prefix = "/api/v1/sync/delta";
  slow.delay_ms = 3000;
  server_->add_fault(slow);
  httplib::Client impatient(server_->origin());
  // The arguments are seconds and microseconds, so this is 0.3 seconds, a tenth of the 3000 ms
  // delay. Http cannot be used here because it fixes its read timeout at 30 seconds.
  impatient.set_read_timeout(0, 300000);
  const auto result = impatient.Get(std::string("/api/v1/sync/delta?") + kInitialCursorQuery,
                                    {{"Authorization", "Bearer " + token_}});
  EXPECT_FALSE(result);
  EXPECT_EQ(get_delta().status, 200);
}

TEST_F(FaultTest, RateRulesMoveBodiesSlowlyButWhole) {
  const std::string bytes(20000, 'r');
  const std::string url = stored_file_url("slow.txt", bytes);
  FaultRule slow = storage_get_rule();
  // At this rate the 20000 bytes take about half a second.
  slow.bytes_per_sec = 40000;
  server_->add_fault(slow);
  std::string received;
  ASSERT_TRUE(fetch(url, received));
  EXPECT_EQ(received, bytes);

  // A byte a second: a client that waits for data in vain gives up.
  slow.bytes_per_sec = 1;
  server_->add_fault(slow);
  httplib::Client impatient(server_->origin());
  // The 0.3 second limit applies to each wait for data, and is shorter than the one-second gap
  // between bytes.
  impatient.set_read_timeout(0, 300000);
  EXPECT_FALSE(impatient.Get(Http::path_of(url)));

  const json ticket = upload_init(*http_, token_, "up.txt", std::string(20000, 'u'));
  // The path prefix from storage_get_rule still applies, so only the method and rate change to
  // slow an upload instead of a download.
  slow.method = "PUT";
  slow.bytes_per_sec = 40000;
  server_->add_fault(slow);
  EXPECT_EQ(http_->put(Http::path_of(ticket["upload_url"]), std::string(20000, 'u')).status, 200);
}

TEST_F(FaultTest, ClearedRulesNoLongerApply) {
  FaultRule rule;
  rule.path_prefix = "/";
  // After the single 429 below, 99 uses remain, so the final 200 can only come from clear_faults.
  rule.times = 100;
  rule.status = 429;
  server_->add_fault(rule);
  EXPECT_EQ(get_delta().status, 429);
  server_->clear_faults();
  EXPECT_EQ(get_delta().status, 200);
}

}  // namespace
}  // namespace vx::testing
