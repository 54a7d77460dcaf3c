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

// A file the service refuses waits for a change of it or for "Sync Now",
// not for a timer, and the status line says so instead of "All files
// synced".
TEST(ServiceFaults, ARefusedFileWaitsForAChangeOrSyncNowAndShowsAnError) {
  LiveClient c;
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  c.server().add_fault(answering(rule("POST", "/api/v1/sync/upload/init", 1000), 403));
  const std::size_t from = c.mark();
  testing::write_file(c.folder() / "refused.txt", "the service will not take this");
  ASSERT_TRUE(c.wait_printed(
      from, "item 1: Error: 1 file could not be synced \u2014 see the log (disabled)"));
  const auto attempts = [&] {
    std::size_t n = 0;
    for (const auto& request : c.requests()) {
      n += request.path == "/api/v1/sync/upload/init" ? 1 : 0;
    }
    return n;
  };
  const auto polls = [&] {
    std::size_t n = 0;
    for (const auto& request : c.requests()) {
      n += request.path == "/api/v1/sync/delta" ? 1 : 0;
    }
    return n;
  };
  // Polls every second do not send it again.
  const std::size_t polled = polls();
  ASSERT_TRUE(LiveClient::wait_until([&] { return polls() >= polled + 3; }, milliseconds(30000)));
  EXPECT_EQ(attempts(), 1u);
  // Each "Sync Now" does.
  const std::size_t rested = c.mark();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.sync_now());
  }
  EXPECT_EQ(attempts(), 3u);
  EXPECT_FALSE(c.printed_since(rested, testing::kIdleLine));

  // Changed contents deserve new attempts.
  c.server().clear_faults();
  testing::write_file(c.folder() / "refused.txt", "accepted now");
  EXPECT_TRUE(c.converge()) << c.describe();
  c.quit();
}

// Quit while the service is down and many rows wait: the back-off waits and
// transfers in flight end at once.
TEST(ServiceFaults, QuitWithTheServiceDownEndsWithinSeconds) {
  LiveClient c;
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  c.server().add_fault(answering(rule("", "/api/v1/sync/", 100000), 503));
  for (int i = 0; i < 50; ++i) {
    testing::write_file(c.folder() / ("pending" + std::to_string(i) + ".txt"), "waiting");
  }
  ASSERT_TRUE(c.wait_logged(kRetried));  // the uploads back off
  const auto asked = std::chrono::steady_clock::now();
  c.quit();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, seconds(15));
  const std::string log = c.log();
  EXPECT_TRUE(log.rfind("Vellumox Sync stopped") != std::string::npos &&
              log.find('\n', log.rfind("Vellumox Sync stopped")) == log.size() - 1)
      << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

// Not a service fault but a disk one: the folder of an earlier run is
// missing at start-up (an unmounted disk). It is not created anew, nothing
// is deleted, and syncing resumes once it is back.
TEST(ServiceFaults, AMissingSyncFolderIsWaitedForNotCreated) {
  LiveClient c;
  plant_files(c);
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  c.quit();
  const auto away = c.folder().parent_path() / "unmounted";
  std::filesystem::rename(c.folder(), away);

  c.start();
  ASSERT_TRUE(c.wait_printed(0, "item 1: Error: the sync folder is missing \u2014 see the log"));
  EXPECT_TRUE(c.logged("is missing or is not the folder this device synced"));
  EXPECT_FALSE(std::filesystem::exists(c.folder()));
  EXPECT_EQ(c.remote_tree().size(), 6u);

  const std::size_t from = c.mark();
  std::filesystem::rename(away, c.folder());
  ASSERT_TRUE(c.wait_printed(from, testing::kIdleLine));
  EXPECT_EQ(c.local_tree(), c.remote_tree());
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
  // A retry may reach the service before the test has stopped it; it must
  // fail all the same, or the budget restarts with a later poll.
  auto dropped = rule("GET", "/api/v1/sync/delta", 1000);
  dropped.drop_connection = true;
  c.server().add_fault(dropped);
  ASSERT_TRUE(c.wait_logged(std::string(kRetried) + "API request failed: ", seconds(45)));
  c.server().stop();
  testing::write_file(c.folder() / "written-offline.txt", "made while the service was down");
  ASSERT_TRUE(c.wait_printed(0, testing::kOfflineLine, seconds(90)));

  c.server().restart();  // the fault rules do not survive it
  c.server().put_file(kDemoEmail, "made-during-outage.txt", "kept by the service");
  ASSERT_TRUE(c.converge()) << c.describe();
  EXPECT_EQ(testing::read_file(c.folder() / "made-during-outage.txt"), "kept by the service");
  EXPECT_EQ(c.remote_tree().count("written-offline.txt"), 1u);
  c.quit();
}

}  // namespace
}  // namespace vx
