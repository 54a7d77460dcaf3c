// Full passes against the devserver: the order of statuses, the dispatch
// table and the limit on rows in hand.
#include "sync/full_sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "sync/engine_harness.h"
#include "sync/remote_poll.h"
#include "sync/retry_policy.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::read_file;
using testing::write_file;

TEST(FullSync, EmptyFolderAndServiceOnlyReport) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server);
  testing::LogCapture logs{log::kSync};

  harness.run(full_sync(harness.engine()));

  // The whole list is compared, so a status for a single file, or a second scan status, would fail
  // the test. With nothing to transfer, the pass goes straight from scanning to idle.
  EXPECT_EQ(harness.status_texts(),
            (std::vector<std::string>{"Syncing(\"Scanning local files...\")", "Idle"}));
  EXPECT_TRUE(logs.has("INFO", "full sync complete"));
  EXPECT_TRUE(harness.store().get_pending().value().empty());
}

TEST(FullSync, BringsBothSidesIntoStepAndSecondPassDoesNothing) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server);
  write_file(harness.file("local.txt"), "from here");
  write_file(harness.file("Docs/local2.txt"), "from here too");
  server->put_file(kDemoEmail, "Docs/remote.txt", "from there");

  harness.run(full_sync(harness.engine()));

  // One map serves for both sides: each must hold all three files with the same contents,
  // whichever side a file started on.
  const std::map<std::string, std::string> expected{{"local.txt", "from here"},
                                                    {"Docs/local2.txt", "from here too"},
                                                    {"Docs/remote.txt", "from there"}};
  EXPECT_EQ(testing::tree_of(harness.folder()), expected);
  EXPECT_EQ(harness.remote_tree(), expected);
  EXPECT_TRUE(harness.store().get_pending().value().empty());

  // The capture starts only after the first pass, so the lines logged for its transfers do not
  // count. A second pass that moved a file and logged it at INFO would raise the count above one.
  testing::LogCapture logs{log::kSync};
  harness.run(full_sync(harness.engine()));
  EXPECT_EQ(logs.count_level("INFO"), 1) << logs.dump();  // "full sync complete"
}

TEST(FullSync, MaxConcurrencyOneKeepsQueryOrder) {
  auto server = testing::DevServer::start();
  // With one transfer at a time, the statuses come out in the order the rows were taken. With
  // more, that order could vary between runs.
  testing::EngineHarness harness(*server, {.max_concurrency = 1});
  for (int i = 0; i < 6; ++i) {
    const std::string key = "f" + std::to_string(i) + ".txt";
    write_file(harness.file(key), key);
    // Set after the write, which would otherwise leave the current time. Since 7919 % 6 is 5, the
    // offsets for f0 to f5 are 0, 5, 4, 3, 2, 1: all different, so no ties, and not in the order
    // of the names.
    testing::set_mtime(harness.file(key), 1600000000 + (i * 7919) % 6);
  }

  harness.run(full_sync(harness.engine()));

  std::vector<std::string> order;
  for (const auto& status : harness.statuses()) {
    // The scan reports the same kind of status as a transfer, so its text is what sets it apart.
    // The texts that remain are the files' keys.
    if (status.kind == EngineStatus::Kind::Syncing && status.text != "Scanning local files...") {
      order.push_back(status.text);
    }
  }
  // Newest local change first.
  std::vector<std::pair<std::int64_t, std::string>> by_mtime;
  for (int i = 0; i < 6; ++i) {
    // The time is negated so that an ascending sort puts the newest first: f1, f2, f3, f4, f5 and
    // last f0.
    by_mtime.emplace_back(-(1600000000 + (i * 7919) % 6), "f" + std::to_string(i) + ".txt");
  }
  std::sort(by_mtime.begin(), by_mtime.end());
  std::vector<std::string> expected;
  for (const auto& entry : by_mtime) {
    expected.push_back(entry.second);
  }
  EXPECT_EQ(order, expected);
}

// Failures never take a row out for good: only its wait does, until it ends.
TEST(FullSync, ErrorRowsAreLeftAloneAndWaitingRowsAreNotSelectedUntilTheirWaitEnds) {
  auto server = testing::DevServer::start();
  // A held clock moves only when the test advances it, so a slow run cannot end the 30 second wait
  // early.
  auto clock =
      std::make_shared<ManualClock>(ManualClock::Mode::Held, from_unix_seconds(testing::kTestNow));
  testing::EngineHarness harness(
      *server, {.customize = [&](EngineEnvironment& env) { env.poll_clock = clock; }});
  const std::int64_t now = testing::kTestNow;
  const std::tuple<const char*, SyncStatus, std::optional<std::int64_t>> rows[] = {
      {"err.txt", SyncStatus::Error, std::nullopt},
      {"five.txt", SyncStatus::LocalNewer, std::nullopt},
      {"waiting.txt", SyncStatus::LocalNewer, now + 30},
      {"refused.txt", SyncStatus::LocalNewer, kRetryOnChange},
  };
  for (const auto& [key, status, retry_at] : rows) {
    write_file(harness.file(key), key);
  }
  // This pass uploads the files and gives each one a row. The loop below then changes only the
  // status, error count and wait of those rows, and process_pending acts on them without a new
  // scan.
  harness.run(full_sync(harness.engine()));
  for (const auto& [key, status, retry_at] : rows) {
    auto row = harness.row(key).value();
    row.status = status;
    // Every row gets the same high count, so five.txt, which has no wait, shows that the count
    // alone does not keep a row from being selected.
    row.error_count = 5;
    row.retry_at = retry_at;
    ASSERT_TRUE(harness.store().upsert(row).ok());
  }
  harness.run(process_pending(harness.engine()));

  // A row acted on is uploaded and becomes synced.
  EXPECT_EQ(harness.row("err.txt")->status, SyncStatus::Error);
  EXPECT_EQ(harness.row("five.txt")->status, SyncStatus::Synced);
  EXPECT_EQ(harness.row("waiting.txt")->status, SyncStatus::LocalNewer);
  EXPECT_EQ(harness.row("refused.txt")->status, SyncStatus::LocalNewer);

  // This brings the clock exactly to now + 30, so a row must be selected at the second its wait
  // ends, not one later.
  clock->advance(std::chrono::seconds(30));
  harness.run(process_pending(harness.engine()));
  EXPECT_EQ(harness.row("waiting.txt")->status, SyncStatus::Synced);
  // A successful upload clears the count of 5 set above.
  EXPECT_EQ(harness.row("waiting.txt")->error_count, 0);
  // Passing time does not free a row marked kRetryOnChange.
  EXPECT_EQ(harness.row("refused.txt")->status, SyncStatus::LocalNewer);
}

TEST(FullSync, CloudFilterLeavesUnpinnedRemoteFilesAsPlaceholders) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  for (const char* key : {"pinned.txt", "unpinned.txt"}) {
    SyncStateRecord row;
    row.relative_path = key;
    row.remote_id = server->put_file(kDemoEmail, key, key);
    row.status = SyncStatus::RemoteOnly;
    row.is_hydrated = false;
    // The key is a const char*, so without the std::string the comparison would be between
    // pointers, not text.
    row.is_pinned = std::string(key) == "pinned.txt";
    row.error_count = 2;
    ASSERT_TRUE(harness.store().upsert(row).ok());
  }

  harness.run(process_pending(harness.engine()));

  EXPECT_EQ(read_file(harness.file("pinned.txt")), "pinned.txt");
  EXPECT_TRUE(harness.row("pinned.txt")->is_hydrated);
  EXPECT_FALSE(std::filesystem::exists(harness.file("unpinned.txt")));
  const auto unpinned = harness.row("unpinned.txt");
  EXPECT_EQ(unpinned->status, SyncStatus::Synced);
  EXPECT_FALSE(unpinned->is_hydrated);
  // Leaving a file as a placeholder counts as success: the row becomes synced and its count drops
  // from 2 to 0, though nothing was downloaded.
  EXPECT_EQ(unpinned->error_count, 0);
}

// Without the change feed a pass cannot tell a version made elsewhere from
// an old one here: it sends nothing, neither an upload over the service's
// newer file (a lost state database) nor a deletion.
TEST(FullSync, APassWhosePollFailedSendsNoUploadAndNoDeletion) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server);
  server->put_file(kDemoEmail, "a.txt", "new, made elsewhere");
  const auto gone_id = server->put_file(kDemoEmail, "gone.txt", "kept");
  write_file(harness.file("a.txt"), "old copy");
  write_file(harness.file("gone.txt"), "kept");  // synced, then deleted here
  // The checksum has to be taken before the file is removed. Stored for both sides of the row, it
  // says that they last agreed, so the missing file reads as a deletion made here. a.txt gets no
  // row, as after a lost database.
  const auto kept = compute_checksum(harness.file("gone.txt")).value();
  std::filesystem::remove(harness.file("gone.txt"));
  ASSERT_TRUE(harness.store()
                  .upsert({.relative_path = "gone.txt",
                           .remote_id = gone_id,
                           .local_checksum = kept,
                           .remote_checksum = kept,
                           .status = SyncStatus::Synced})
                  .ok());
  auto offline = testing::fault("GET", "/api/v1/sync/delta");
  offline.status = 503;
  // High enough that repeated polls within the pass do not use the fault up and let one through.
  offline.times = 100;
  server->add_fault(offline);

  harness.run(full_sync(harness.engine()));

  EXPECT_EQ(harness.remote_tree(), (std::map<std::string, std::string>{
                                       {"a.txt", "new, made elsewhere"}, {"gone.txt", "kept"}}));
  // The scan has recorded the file, but it is still waiting to be sent.
  EXPECT_EQ(harness.row("a.txt")->status, SyncStatus::LocalOnly);
  // The row must outlive the failed pass: it is what lets the next one know that the file was
  // deleted here and send the deletion.
  EXPECT_TRUE(harness.row("gone.txt").has_value());

  server->clear_faults();
  harness.run(full_sync(harness.engine()));  // the version made elsewhere is kept

  EXPECT_EQ(harness.remote_tree().at("a.txt"), "new, made elsewhere");
  EXPECT_FALSE(harness.remote_tree().contains("gone.txt"));
}

// A rename made while the client was away: the pass uploads the new name
// before it deletes the old one, and keeps the old one while the new one
// is refused.
TEST(FullSync, ARenameFoundByAPassKeepsItsOldNameUntilTheNewOneIsUp) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server);
  write_file(harness.file("holiday.mp4"), "video");
  harness.run(full_sync(harness.engine()));
  std::filesystem::rename(harness.file("holiday.mp4"), harness.file("2025 holiday.mp4"));
  auto refused = testing::fault("POST", "/api/v1/sync/upload/init");
  refused.status = 403;
  refused.body = "quota";
  // Nothing clears this fault later, so the last pass depends on the refused one having used it
  // up.
  server->add_fault(refused);

  harness.run(full_sync(harness.engine()));

  // Comparing the whole tree checks both halves: the new name did not get up, and the old one was
  // not deleted.
  EXPECT_EQ(harness.remote_tree(), (std::map<std::string, std::string>{{"holiday.mp4", "video"}}));

  // Without this the refused row would still be waiting, and the next pass would neither upload
  // the new name nor delete the old one.
  end_all_waits(harness.engine());  // as "Sync Now" does for a refused file
  harness.run(full_sync(harness.engine()));

  EXPECT_EQ(harness.remote_tree(),
            (std::map<std::string, std::string>{{"2025 holiday.mp4", "video"}}));
}

}  // namespace
}  // namespace vx
