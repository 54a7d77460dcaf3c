// The real client against a service that fails: error storms, broken and
// dropped answers, an answer slower than the client's 30 s limit, tokens
// that stop working in the middle of a pass, and an outage. The client keeps
// running, says Offline or Login required where it should, loses nothing,
// and converges once the service is healthy again.
#include <gtest/gtest.h>

#include "e2e/live_client.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FaultRule;
using testing::kDemoEmail;
using testing::LiveClient;

constexpr const char* kRetried = "retryable error, will retry: ";

FaultRule rule(const std::string& method, const std::string& path_prefix, int times) {
  FaultRule r;
  r.method = method;
  r.path_prefix = path_prefix;
  r.times = times;
  return r;
}

FaultRule answering(FaultRule r, int status) {
  r.status = status;
  r.body = "{\"success\":false,\"error\":\"busy\"}";
  return r;
}

// A few files to send each way, so that a first pass uploads and downloads.
void plant_files(LiveClient& c) {
  for (int i = 0; i < 3; ++i) {
    testing::write_file(c.folder() / ("up" + std::to_string(i) + ".txt"),
                        "local " + std::to_string(i));
    c.server().put_file(kDemoEmail, "down" + std::to_string(i) + ".txt",
                        "remote " + std::to_string(i));
  }
}

bool printed_ever(const LiveClient& c, std::string_view line) {
  return c.printed_since(0, line);
}

TEST(ServiceFaults, StormsAndBrokenAnswersOfTheApiAreRetriedAway) {
  LiveClient c;
  plant_files(c);
  auto cut = rule("GET", "/api/v1/sync/delta", 1);
  cut.cut_body_after = 20;
  auto dropped = rule("POST", "/api/v1/sync/upload/complete", 1);
  dropped.drop_connection = true;
  for (const FaultRule& r : {answering(rule("GET", "/api/v1/sync/delta", 3), 500), cut,
                             answering(rule("POST", "/api/v1/sync/upload/init", 3), 429),
                             answering(rule("GET", "/api/v1/sync/download/", 2), 503), dropped}) {
    c.server().add_fault(r);
  }
  c.start();
  ASSERT_TRUE(c.wait_printed(0, testing::kIdleLine));
  EXPECT_EQ(c.fault_rules_left(), 0u);
  // One pass suffices: every fault hit a call that is retried.
  EXPECT_EQ(c.local_tree(), c.remote_tree());
  EXPECT_EQ(c.local_tree().size(), 6u);
  EXPECT_TRUE(c.logged(std::string(kRetried) + "API returned error 500: "));
  EXPECT_TRUE(c.logged(std::string(kRetried) + "API returned error 429: "));
  EXPECT_TRUE(c.logged(std::string(kRetried) + "API request failed: "));
  EXPECT_FALSE(printed_ever(c, testing::kOfflineLine));
  c.quit();
}

// A PUT dropped or refused and a download cut off midway fail their
// transfers, which are not retried within the pass: nothing may be lost or
// left behind, and a later pass must still bring both sides together.
TEST(ServiceFaults, FailedStorageTransfersLoseNothing) {
  LiveClient c;
  testing::write_file(c.folder() / "kept.txt", "the folder's older copy");
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  auto dropped = rule("PUT", "/storage/uploads/", 1);
  dropped.drop_connection = true;
  auto cut = rule("GET", "/storage/blobs/", 1);
  cut.cut_body_after = 1000;
  c.server().add_fault(dropped);
  c.server().add_fault(cut);
  c.server().put_file(kDemoEmail, "kept.txt", std::string(64 * 1024, 'n'));
  testing::write_file(c.folder() / "new.txt", "made in the folder");
  ASSERT_TRUE(c.sync_now());  // downloads run in full passes only
  ASSERT_TRUE(c.wait_faults_used());
  ASSERT_TRUE(c.sync_now());  // the client is past every failed transfer

  EXPECT_TRUE(c.temp_files().empty());
  EXPECT_EQ(testing::read_file(c.folder() / "new.txt"), "made in the folder");
  const std::string kept = testing::read_file(c.folder() / "kept.txt");
  EXPECT_TRUE(kept == "the folder's older copy" || kept == std::string(64 * 1024, 'n')) << kept;
  EXPECT_TRUE(c.logged("download stream error for kept.txt: "));
  EXPECT_TRUE(c.logged("upload failed for new.txt: "));
  c.quit();
}

// A failed transfer keeps the status that sends it again: the next pass
// (here the next "Sync Now") completes it.
TEST(ServiceFaults, FailedTransfersAreSentAgainOnceTheServiceIsHealthy) {
  LiveClient c;
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  auto dropped = rule("PUT", "/storage/uploads/", 1);
  dropped.drop_connection = true;
  auto cut = rule("GET", "/storage/blobs/", 1);
  cut.cut_body_after = 10;
  c.server().add_fault(dropped);
  c.server().add_fault(cut);
  c.server().put_file(kDemoEmail, "from-service.txt", std::string(4096, 's'));
  testing::write_file(c.folder() / "from-folder.txt", "made in the folder");
  ASSERT_TRUE(c.sync_now());
  ASSERT_TRUE(c.wait_faults_used());
  EXPECT_TRUE(c.converge(seconds(30))) << c.describe();
  c.quit();
}

TEST(ServiceFaults, AnAccessTokenExpiringMidPassIsRefreshed) {
  LiveClient c;
  plant_files(c);
  c.hold("GET", "/api/v1/sync/delta", milliseconds(1500));
  c.start();
  ASSERT_TRUE(c.wait_faults_used());
  c.server().expire_tokens(kDemoEmail);  // the held request meets the expiry
  ASSERT_TRUE(c.wait_printed(0, testing::kIdleLine));
  EXPECT_TRUE(c.logged("access token refreshed"));
  EXPECT_EQ(c.local_tree(), c.remote_tree());
  EXPECT_EQ(c.local_tree().size(), 6u);
  EXPECT_FALSE(printed_ever(c, testing::kLoginRequiredLine));
  c.quit();
}

TEST(ServiceFaults, ARevokedSessionAsksForLoginAndSyncsAfterIt) {
  testing::DevServerOptions approving;
  approving.auto_approve = true;
  LiveClient c(approving);
  plant_files(c);
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  std::size_t from = c.mark();
  c.server().revoke_tokens(kDemoEmail);
  c.server().put_file(kDemoEmail, "while-signed-out.txt", "made on the service meanwhile");
  ASSERT_TRUE(c.wait_printed(from, testing::kLoginRequiredLine));
  ASSERT_TRUE(c.wait_printed(from, "item 3: Login to VELLUMOX..."));
  EXPECT_TRUE(c.logged("refresh token rejected \u2014 clearing credentials"));

  from = c.mark();
  c.process().type("Login to VELLUMOX...");
  ASSERT_TRUE(c.wait_printed(from, std::string("item 1: ") + testing::kDemoName));
  ASSERT_TRUE(c.converge()) << c.describe();
  EXPECT_EQ(testing::read_file(c.folder() / "while-signed-out.txt"),
            "made on the service meanwhile");
  c.quit();
}

// The one case that waits out the 30 s limit: the answer never comes in
// time, the retries then meet a service that is down until their budget is
// spent, and the client says Offline; once the service is back a pass
// brings over what changed on both sides meanwhile.
TEST(ServiceFaults, ASlowAnswerThenAnOutageShowOfflineAndRecover) {
  LiveClient c;
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  c.hold("GET", "/api/v1/sync/delta", milliseconds(35000));
  ASSERT_TRUE(c.wait_faults_used());
  ASSERT_TRUE(c.wait_logged(std::string(kRetried) + "API request failed: ", seconds(45)));
  c.server().stop();
  testing::write_file(c.folder() / "written-offline.txt", "made while the service was down");
  ASSERT_TRUE(c.wait_printed(0, testing::kOfflineLine, seconds(90)));

  c.server().restart();
  c.server().put_file(kDemoEmail, "made-during-outage.txt", "kept by the service");
  ASSERT_TRUE(c.converge()) << c.describe();
  EXPECT_EQ(testing::read_file(c.folder() / "made-during-outage.txt"), "kept by the service");
  EXPECT_EQ(c.remote_tree().count("written-offline.txt"), 1u);
  c.quit();
}

}  // namespace
}  // namespace vx
