// Uploads against the devserver: the whole pipeline, deduplication, refused
// storage and expired sessions.
#include "sync/upload.h"

#include <gtest/gtest.h>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "sync/engine_harness.h"
#include "sync/remote_poll.h"
#include "sync/windowed_deletions.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::write_file;

// Each test seeds a file and its row with new_file, passes the row to upload, then compares three
// views of the result: the stored row, the server's file list and the captured log. The harness
// keeps working against server_, so server_ is declared first and, as members are destroyed in
// reverse order, outlives it.
class Upload : public ::testing::Test {
 protected:
  // Built here rather than in a constructor because options() is virtual: a call from this class's
  // constructor would miss a derived fixture's override.
  void SetUp() override {
    harness_ = std::make_unique<testing::EngineHarness>(*server_, options());
  }
  virtual testing::HarnessOptions options() { return {}; }

  // Writes the file and the row the scan would write for it.
  SyncStateRecord new_file(const std::string& key, const std::string& bytes) {
    write_file(harness_->file(key), bytes);
    SyncStateRecord row;
    row.relative_path = key;
    row.local_checksum = compute_checksum(harness_->file(key)).value();
    row.local_size = static_cast<std::int64_t>(bytes.size());
    // A fixed time, not the file's own. The first test compares whole rows, so it also checks that
    // an upload leaves this value alone.
    row.local_mtime = 1600000000;
    row.status = SyncStatus::LocalOnly;
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which does not compile in
    // a function that returns a row.
    EXPECT_TRUE(harness_->store().upsert(row).ok());
    return row;
  }
  // The row goes in as the caller holds it and is not read again from the store, so a test that
  // changes a row must upsert it as well.
  void upload(const SyncStateRecord& row) { harness_->run(upload_file(harness_->engine(), row)); }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::LogCapture logs_{log::kSync};
};

TEST_F(Upload, SendsTheFileAndRecordsItSynced) {
  const auto row = new_file("Docs/Report.PDF", std::string(10000, 'x'));

  upload(row);

  const auto files = server_->list_files(kDemoEmail, true);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_name, "Docs/Report.PDF");
  EXPECT_EQ(files[0].bytes, std::string(10000, 'x'));
  EXPECT_EQ(files[0].file_type, "application/pdf");
  // The id is assigned by the server, so it is taken from the listing; apart from the three fields
  // set here, the row must come back exactly as it went in.
  auto expected = row;
  expected.remote_id = files[0].id;
  expected.remote_checksum = row.local_checksum;
  expected.status = SyncStatus::Synced;
  EXPECT_EQ(harness_->row("Docs/Report.PDF"), expected);
  EXPECT_EQ(harness_->status_texts(), std::vector<std::string>{"Syncing(\"Docs/Report.PDF\")"});
  EXPECT_TRUE(logs_.has("INFO", "uploaded: Docs/Report.PDF"));
}

// The second upload can only end as Synced if no bytes go to storage, because by then a PUT there
// would get a 500.
TEST_F(Upload, IdenticalContentIsNotSentAgain) {
  const auto row = new_file("a.txt", "same bytes");
  upload(row);
  auto again = *harness_->row("a.txt");
  again.status = SyncStatus::LocalNewer;
  again.error_count = 2;
  // With the remote checksum gone, the row itself no longer shows that the service has these
  // bytes; the check at the end proves that the upload fills it in again.
  again.remote_checksum.reset();
  ASSERT_TRUE(harness_->store().upsert(again).ok());
  // Added after the first upload, which needs storage to accept its PUT.
  server_->add_fault([&] {
    auto rule = testing::fault("PUT", testing::kStoragePathPrefix);
    rule.status = 500;
    return rule;
  }());

  upload(again);

  EXPECT_TRUE(logs_.has("INFO", "skipped upload (dedup): a.txt"));
  const auto after = harness_->row("a.txt");
  EXPECT_EQ(after->status, SyncStatus::Synced);
  EXPECT_EQ(after->error_count, 0);
  EXPECT_EQ(after->remote_checksum, row.local_checksum);
  EXPECT_EQ(after->remote_id, server_->list_files(kDemoEmail)[0].id);
}

// The failure puts the row back to the status it was passed in with, here LocalOnly, and raises
// error_count from 0 to 1.
TEST_F(Upload, RefusedStorageIsCountedAndTriedAgainNextPass) {
  const auto row = new_file("a.txt", "bytes");
  server_->add_fault([&] {
    auto rule = testing::fault("PUT", testing::kStoragePathPrefix);
    rule.status = 403;
    return rule;
  }());

  upload(row);

  EXPECT_TRUE(
      logs_.has("WARN", "upload failed for a.txt: API returned error 403: presigned upload failed"))
      << logs_.dump();
  EXPECT_EQ(harness_->row("a.txt")->status, row.status);  // selected again next pass
  EXPECT_EQ(harness_->row("a.txt")->error_count, 1);
  EXPECT_TRUE(server_->list_files(kDemoEmail).empty());
}

// A file deleted before its upload's turn is a deletion like any other: a
// version the service holds goes there too, once the deletion window is
// applied; a file it never had only loses its row.
TEST_F(Upload, VanishedFileIsHandedToTheDeletionRules) {
  const auto never_sent = new_file("new.txt", "bytes");
  auto edited = new_file("edited.txt", "v1");
  upload(edited);
  harness_->run(poll_remote(harness_->engine()));  // past the upload's own change
  // The upload wrote the remote id and checksum to the store, not to this copy. Upserting the old
  // copy would wipe them, and the service's version would no longer be tied to the row.
  edited = *harness_->row("edited.txt");
  write_file(harness_->file("edited.txt"), "v2");
  edited.status = SyncStatus::LocalNewer;
  // The checksum is read from disk, so this has to come before the file is removed below.
  edited.local_checksum = compute_checksum(harness_->file("edited.txt")).value();
  ASSERT_TRUE(harness_->store().upsert(edited).ok());
  std::filesystem::remove(harness_->file("new.txt"));
  std::filesystem::remove(harness_->file("edited.txt"));
  const auto statuses_before = harness_->statuses().size();

  upload(never_sent);
  upload(edited);

  // Neither vanished file may announce itself as syncing.
  EXPECT_EQ(harness_->statuses().size(), statuses_before);
  EXPECT_EQ(server_->list_files(kDemoEmail).size(), 1u);  // nothing sent yet
  harness_->run(apply_deletion_window(harness_->engine()));

  EXPECT_FALSE(harness_->row("new.txt").has_value());
  EXPECT_FALSE(harness_->row("edited.txt").has_value());
  EXPECT_TRUE(server_->list_files(kDemoEmail).empty());
}

TEST_F(Upload, ExpiredSessionIsRenewedAndRegistrationRepeatedOnce) {
  const auto row = new_file("a.txt", "bytes");
  // Kept from before the upload, to show afterwards that a different token is in use.
  const std::string refused = harness_->session().token();
  server_->expire_tokens(kDemoEmail);

  upload(row);

  EXPECT_EQ(harness_->row("a.txt")->status, SyncStatus::Synced);
  // One entry, although registration was sent twice.
  EXPECT_EQ(server_->list_files(kDemoEmail).size(), 1u);
  EXPECT_EQ(harness_->session().renewals(), 1);
  EXPECT_NE(harness_->session().token(), refused);
}

// A refused sign-in is not the file's fault: the rows stay Uploading with no error counted, unlike
// a storage refusal, which restores the old status and counts one.
TEST_F(Upload, RefusedRenewalLeavesTheRowUploadingAndAsksForLoginOnce) {
  const auto row = new_file("a.txt", "bytes");
  const auto other = new_file("b.txt", "more bytes");
  harness_->session().renew_with([] { return std::nullopt; });
  server_->revoke_tokens(kDemoEmail);

  upload(row);
  upload(other);  // signed out now: nothing is sent

  EXPECT_EQ(harness_->row("a.txt")->status, SyncStatus::Uploading);
  EXPECT_EQ(harness_->row("a.txt")->error_count, 0);
  EXPECT_EQ(harness_->row("b.txt")->status, SyncStatus::Uploading);
  // Both files report Syncing, but LoginRequired appears only after the first; the second finds
  // the session already signed out.
  EXPECT_EQ(
      harness_->status_texts(),
      (std::vector<std::string>{"Syncing(\"a.txt\")", "LoginRequired", "Syncing(\"b.txt\")"}));
  EXPECT_EQ(logs_.count("WARN",
                        "upload init failed for a.txt: Authentication expired \u2014 "
                        "re-login required"),
            0);
  // Each upload logs its own reason: the first had its renewal refused, the second was no longer
  // signed in.
  EXPECT_EQ(logs_.count("WARN", "API token refresh failed: Session expired or revoked"), 1)
      << logs_.dump();
  EXPECT_EQ(logs_.count("WARN", "API token refresh failed: not signed in"), 1);
}

TEST_F(Upload, ARenewalThatCannotReachTheServiceRetriesOnceAndCountsAFailure) {
  const auto row = new_file("a.txt", "bytes");
  harness_->session().set_unreachable(true);
  server_->expire_tokens(kDemoEmail);

  upload(row);

  // Not signed out: the file's own failure, sent again by a later pass.
  EXPECT_EQ(harness_->row("a.txt")->status, SyncStatus::LocalOnly);
  // Counted against the file, where a refused renewal leaves the count at 0; the status list below
  // has no LoginRequired either.
  EXPECT_EQ(harness_->row("a.txt")->error_count, 1);
  EXPECT_EQ(harness_->status_texts(), std::vector<std::string>{"Syncing(\"a.txt\")"});
  EXPECT_EQ(logs_.count("WARN", "API token refresh failed: service unreachable"), 1)
      << logs_.dump();
}

}  // namespace
}  // namespace vx
