// The local scan against real files and a real state database. The scan
// never contacts the service, so these tests need no server.
#include "sync/local_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "crypto/checksum.h"
#include "db/raw_db.h"
#include "log/log_targets.h"
#include "platform/os_file_facts.h"
#include "support/log_capture.h"
#include "support/symlinks.h"
#include "support/unreadable_file.h"
#include "sync/engine_harness.h"
#include "sync/ordered_rows.h"
#include "sync/row_batch.h"
#include "sync/settled_status.h"
#include "text/path_text.h"

namespace vx {
namespace {

using testing::write_file;

class LocalScan : public ::testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<testing::EngineHarness>(*server_); }

  void scan() { scan_local_files(harness_->engine()); }
  std::string checksum_of(const std::string& key) {
    return compute_checksum(harness_->file(key)).value();
  }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
};

TEST_F(LocalScan, RecordsNewFilesAndSkipsIgnoredNamesAndLinks) {
  const char* recorded[] = {"a.txt", "Docs/Plans/b.md", "THUMBS.DB", ".git/config", "empty"};
  const char* ignored[] = {"~$lock.docx",
                           ".hidden",
                           "x.tmp",
                           "y.partial",
                           "z.crdownload",
                           "Thumbs.db",
                           "desktop.ini",
                           ".vellumox-trash/old.txt",
                           "Docs/.vellumox-trash/deep/c.txt",
                           "r.vellumox.tmp"};
  for (const char* key : recorded) {
    write_file(harness_->file(key), key);
  }
  write_file(harness_->file("empty"), "");
  for (const char* key : ignored) {
    write_file(harness_->file(key), key);
  }
  // Without links (Wine) the case still checks the names.
  if (testing::symlinks_supported()) {
    testing::make_link(harness_->file("a.txt"), harness_->file("link.txt"));
    testing::make_link(harness_->file("Docs"), harness_->file("DocsLink"));
  }

  scan();

  for (const char* key : recorded) {
    SCOPED_TRACE(key);
    const auto row = harness_->row(key);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->status, SyncStatus::LocalOnly);
    EXPECT_EQ(row->local_checksum, checksum_of(key));
    EXPECT_EQ(row->local_size,
              static_cast<std::int64_t>(std::filesystem::file_size(harness_->file(key))));
    EXPECT_FALSE(row->remote_id.has_value());
    EXPECT_TRUE(row->is_hydrated);
  }
  for (const char* key : ignored) {
    EXPECT_FALSE(harness_->row(key).has_value()) << key;
  }
  EXPECT_FALSE(harness_->row("link.txt").has_value());
  EXPECT_FALSE(harness_->row("DocsLink/Plans/b.md").has_value());
}

TEST_F(LocalScan, UnchangedSyncedFilesAreNotEvenRead) {
  write_file(harness_->file("a.txt"), "hello");
  testing::set_mtime(harness_->file("a.txt"), 1600000000);
  // A row that agrees on mtime and size but not on the checksum: only a
  // scan that skips the file leaves it as it is.
  auto row = testing::EngineHarness::synced_row("a.txt");
  row.remote_id = "file_1";
  row.local_checksum = "not-the-checksum";
  row.local_mtime = 1600000000;
  row.local_size = 5;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  scan();
  scan();

  EXPECT_EQ(harness_->row("a.txt"), row);
}

TEST_F(LocalScan, TouchedButUnchangedStaysSyncedWithNewMtime) {
  write_file(harness_->file("a.txt"), "hello");
  auto row = testing::EngineHarness::synced_row("a.txt");
  row.remote_id = "file_1";
  row.local_checksum = checksum_of("a.txt");
  row.remote_checksum = row.local_checksum;
  row.local_mtime = 1600000000;
  row.local_size = 5;
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  testing::set_mtime(harness_->file("a.txt"), 1600000123);

  scan();

  auto expected = row;
  expected.local_mtime = 1600000123;
  expected.local_mtime_ns = std::int64_t{1600000123} * 1'000'000'000;
  expected.local_inode = testing::os_file_facts(harness_->file("a.txt")).identity;
  EXPECT_EQ(harness_->row("a.txt"), expected);
}

// An edit within the same second that keeps the length is still an edit.
TEST_F(LocalScan, AnEditInTheSameSecondOfTheSameLengthIsSeen) {
  write_file(harness_->file("a.txt"), "hello");
  testing::set_mtime(harness_->file("a.txt"), 1600000000);
  scan();
  auto row = harness_->row("a.txt").value();
  row.status = SyncStatus::Synced;
  row.remote_id = "file_1";
  row.remote_checksum = row.local_checksum;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  write_file(harness_->file("a.txt"), "jello");
  // Not std::filesystem::last_write_time: MinGW's drops the fraction.
  testing::set_mtime_ns(harness_->file("a.txt"),
                        std::int64_t{1600000000} * 1'000'000'000 + 500'000'000);
  scan();

  EXPECT_EQ(harness_->row("a.txt")->status, SyncStatus::LocalNewer);
  EXPECT_EQ(harness_->row("a.txt")->local_checksum, checksum_of("a.txt"));
}

TEST_F(LocalScan, ChangedContentsGiveLocalNewerOrLocalOnly) {
  for (const char* key : {"known.txt", "never-uploaded.txt"}) {
    write_file(harness_->file(key), "new contents");
    auto row = testing::EngineHarness::synced_row(key);
    row.local_checksum = "old";
    row.status = SyncStatus::LocalOnly;
    ASSERT_TRUE(harness_->store().upsert(row).ok());
  }
  auto known = *harness_->row("known.txt");
  known.remote_id = "file_1";
  known.status = SyncStatus::Synced;
  ASSERT_TRUE(harness_->store().upsert(known).ok());

  scan();

  EXPECT_EQ(harness_->row("known.txt")->status, SyncStatus::LocalNewer);
  EXPECT_EQ(harness_->row("known.txt")->remote_id, "file_1");
  EXPECT_EQ(harness_->row("never-uploaded.txt")->status, SyncStatus::LocalOnly);
  EXPECT_EQ(harness_->row("never-uploaded.txt")->local_checksum, checksum_of("known.txt"));
}

// Failures of unchanged contents stay counted with their wait, so that a
// file that keeps failing is not sent on every pass.
TEST_F(LocalScan, SameContentsKeepTheirStatusAndTheirFailures) {
  const SyncStatus statuses[] = {SyncStatus::Conflict, SyncStatus::RemoteNewer,
                                 SyncStatus::Uploading, SyncStatus::Downloading, SyncStatus::Error};
  int n = 0;
  for (SyncStatus status : statuses) {
    const std::string key = "f" + std::to_string(n++);
    write_file(harness_->file(key), key);
    auto row = testing::EngineHarness::synced_row(key);
    row.remote_id = "id_" + key;
    row.local_checksum = checksum_of(key);
    row.status = status;
    row.error_count = 4;
    row.is_hydrated = false;
    ASSERT_TRUE(harness_->store().upsert(row).ok());
  }

  scan();

  n = 0;
  for (SyncStatus status : statuses) {
    const auto row = harness_->row("f" + std::to_string(n++));
    EXPECT_EQ(row->status, status);
    EXPECT_EQ(row->error_count, 4);
    EXPECT_TRUE(row->is_hydrated);
  }
}

TEST_F(LocalScan, ChangedFileMeetingAnUnfetchedRemoteVersionIsAConflict) {
  write_file(harness_->file("shared.txt"), "edited here");
  auto row = testing::EngineHarness::synced_row("shared.txt");
  row.remote_id = "file_1";
  row.local_checksum = "what this device last had";
  row.remote_checksum = "a newer remote version";
  row.status = SyncStatus::RemoteNewer;
  row.error_count = 2;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  scan();

  EXPECT_EQ(harness_->row("shared.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("shared.txt")->error_count, 0);
  EXPECT_EQ(harness_->row("shared.txt")->remote_checksum, "a newer remote version");
}

// A file the scan cannot read is not synced, and the status line says so
// until a scan reads it.
TEST_F(LocalScan, AnUnreadableFileIsCountedAsNotSyncedUntilItIsRead) {
  testing::LogCapture logs{log::kSync};
  testing::FileModesObeyed modes;  // the scan runs on this thread
  write_file(harness_->file("secret.txt"), "mine");
  std::optional<testing::UnreadableFile> unreadable(std::in_place, harness_->file("secret.txt"));

  scan();

  EXPECT_FALSE(harness_->row("secret.txt").has_value());
  EXPECT_EQ(logs.count_level("WARN"), 1) << logs.dump();
  EXPECT_EQ(settled_status(harness_->engine()),
            EngineStatus::error("1 file could not be synced \u2014 see the log"));

  unreadable.reset();
  scan();

  EXPECT_EQ(harness_->row("secret.txt")->status, SyncStatus::LocalOnly);
  EXPECT_EQ(settled_status(harness_->engine()), EngineStatus::syncing("1 file waiting"));
}

// A scan of a big folder commits its rows a bounded batch at a time, so
// other users of the store wait for one batch at most, and a crash loses no
// more than the batch in hand.
TEST_F(LocalScan, RowsAreCommittedInBoundedBatches) {
  auto& store = harness_->store();
  {
    RowBatch rows(store, std::chrono::hours(1));
    for (std::size_t i = 0; i < RowBatch::kMaxRows + 10; ++i) {
      rows.add({.relative_path = "f" + std::to_string(i), .status = SyncStatus::LocalOnly});
      if (i + 1 == RowBatch::kMaxRows) {
        EXPECT_EQ(store.count_rows().value(), static_cast<std::int64_t>(RowBatch::kMaxRows));
      }
    }
    EXPECT_EQ(store.count_rows().value(), static_cast<std::int64_t>(RowBatch::kMaxRows));
  }
  EXPECT_EQ(store.count_rows().value(), static_cast<std::int64_t>(RowBatch::kMaxRows + 10));

  RowBatch aged(store, std::chrono::nanoseconds(0));
  aged.add({.relative_path = "late", .status = SyncStatus::LocalOnly});
  EXPECT_TRUE(harness_->row("late").has_value());
}

// The scan reads rows in pages beside the walk: over several pages and
// names whose paths sort around their folders' ("d.e/..." before "d/..."),
// it finds every row of an unchanged file without hashing it, and names as
// unseen exactly the rows whose files are gone.
TEST_F(LocalScan, RowsWithoutFilesAreFoundAcrossPagesOfRows) {
#ifdef _WIN32
  const std::string upper = "C";  // "D" would be the folder "d": Windows folds case
#else
  const std::string upper = "D";
#endif
  const std::string folders[] = {"d", "d.e", "d-f", "d/g", upper};
  std::vector<std::string> keys = {"d.txt", "d-"};  // names sorting just before "d/"
  for (std::size_t i = 0; i < 2 * OrderedRows::kPageRows + 100; ++i) {
    keys.push_back(folders[i % 5] + "/f" + std::to_string(i));
  }
  keys.back() = "d/g/d";  // and one as its parent
  for (const auto& key : keys) {
    write_file(harness_->file(key), key);
  }
  scan();
  for (const auto& key : keys) {
    ASSERT_TRUE(harness_->store().update_status(key, SyncStatus::Synced).ok());
  }
  std::vector<std::string> deleted = {upper + "/f4", "d.txt", "d/g/d", "d/f" + std::to_string(700)};
  std::sort(deleted.begin(), deleted.end());
  for (const auto& key : deleted) {
    std::filesystem::remove(harness_->file(key));
  }

  const auto outcome = scan_local_files(harness_->engine());

  EXPECT_TRUE(outcome.complete);
  EXPECT_EQ(outcome.unseen_keys, deleted);
  EXPECT_TRUE(outcome.new_checksums.empty());
  EXPECT_EQ(harness_->store().count_unsynced().value(), 0);
}

// A file whose row cannot be written is not synced, and the status line
// says so.
TEST_F(LocalScan, AFileWhoseRowCannotBeWrittenCountsAsNotSynced) {
  testing::LogCapture logs{log::kSync};
  testing::RawDb(harness_->database())
      .exec(
          "CREATE TRIGGER refuse BEFORE INSERT ON sync_state WHEN NEW.relative_path = 'b.txt' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  write_file(harness_->file("a.txt"), "a");
  write_file(harness_->file("b.txt"), "b");

  const auto outcome = scan_local_files(harness_->engine());

  // The rows are written as one batch: neither is written.
  EXPECT_FALSE(harness_->row("a.txt").has_value());
  EXPECT_EQ(outcome.unreadable, (std::unordered_set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(settled_status(harness_->engine()),
            EngineStatus::error("2 files could not be synced \u2014 see the log"));
  EXPECT_EQ(logs.count_level("WARN"), 2) << logs.dump();  // one per row
}

// Other users of the store (a Cloud Files callback, the tray) are not
// starved by a big scan: they read between its batches and see its rows
// arrive a batch at a time.
TEST_F(LocalScan, StoreReadsGoOnWhileABigScanWritesItsRows) {
  constexpr std::int64_t kFiles = 12 * static_cast<std::int64_t>(RowBatch::kMaxRows);
  for (std::int64_t i = 0; i < kFiles; ++i) {
    write_file(harness_->file("many/f" + std::to_string(i)), "x");
  }
  std::atomic<bool> scanned = false;
  std::thread scanner([&] {
    scan();
    scanned = true;
  });
  std::set<std::int64_t> counts_seen;
  while (!scanned) {
    if (auto rows = harness_->store().count_rows()) {
      counts_seen.insert(*rows);
    }
  }
  scanner.join();
  EXPECT_EQ(harness_->store().count_rows().value(), kFiles);
  // At least one count strictly between none and all: read mid-scan.
  EXPECT_TRUE(counts_seen.upper_bound(0) != counts_seen.lower_bound(kFiles))
      << counts_seen.size() << " counts seen";
}

TEST_F(LocalScan, ABackslashInANameIsSkippedWithAWarning) {
#ifdef _WIN32
  GTEST_SKIP() << "a backslash separates folders on Windows: no name holds one";
#endif
  testing::LogCapture logs{log::kSync};
  // In a file's name, and in a folder's, with a file beside it that is fine.
  const char* skipped[] = {"Docs/a\\b.txt", "Dir\\x/c.txt", "Dir\\x/Deep/d.txt"};
  for (const char* key : skipped) {
    write_file(harness_->file(key), "x");
  }
  write_file(harness_->file("Docs/fine.txt"), "y");
  const auto outcome = scan_local_files(harness_->engine());
  EXPECT_EQ(harness_->store().get_all().value().size(), 1u);
  EXPECT_TRUE(harness_->row("Docs/fine.txt").has_value());
  EXPECT_TRUE(outcome.unseen_keys.empty());
  EXPECT_EQ(outcome.new_checksums.size(), 1u);
  for (const char* key : skipped) {
    EXPECT_TRUE(logs.has("WARN", "skipping " + harness_->file(key).string() +
                                     ": a backslash in a name cannot be synced"))
        << key << "\n"
        << logs.dump();
  }
}

// The service names files in UTF-8: such a name is reported, never synced
// under a name with U+FFFD in it, and the status line counts it.
TEST_F(LocalScan, ANameThatIsNotUtf8IsSkippedCountedAndNamed) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16";
#endif
  testing::LogCapture logs{log::kSync};
  const std::filesystem::path skipped[] = {harness_->folder() / "Docs" / "bad\xff.txt",
                                           harness_->folder() / "Dir\xfe" / "c.txt"};
  for (const auto& path : skipped) {
    write_file(path, "x");
  }
  write_file(harness_->file("Docs/fine.txt"), "y");

  const auto outcome = scan_local_files(harness_->engine());

  EXPECT_EQ(harness_->store().get_all().value().size(), 1u);
  EXPECT_TRUE(harness_->row("Docs/fine.txt").has_value());
  EXPECT_EQ(outcome.unreadable.size(), 2u);
  for (const auto& path : skipped) {
    EXPECT_TRUE(logs.has("WARN", "skipping " + path_utf8_lossy(path) +
                                     ": a name that is not valid UTF-8 cannot be synced"))
        << logs.dump();
  }
  EXPECT_EQ(debug_text(settled_status(harness_->engine())),
            "Error(\"2 files could not be synced \u2014 see the log\")");
}

TEST_F(LocalScan, RowsOfDeletedFilesStay) {
  auto row = testing::EngineHarness::synced_row("gone.txt");
  row.remote_id = "file_9";
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  scan();
  EXPECT_EQ(harness_->row("gone.txt"), row);
}

TEST(LocalScanPlaceholders, EmptyUnfetchedFileIsLeftAloneOnlyWithCloudFilter) {
  auto server = testing::DevServer::start();
  for (bool cloud_filter : {true, false}) {
    SCOPED_TRACE(cloud_filter);
    testing::EngineHarness harness(*server, {.cloud_filter = cloud_filter});
    write_file(harness.file("placeholder.bin"), "");
    auto row = testing::EngineHarness::synced_row("placeholder.bin");
    row.remote_id = "file_1";
    row.local_size = 4096;
    row.is_hydrated = false;
    ASSERT_TRUE(harness.store().upsert(row).ok());

    scan_local_files(harness.engine());

    const auto after = harness.row("placeholder.bin");
    if (cloud_filter) {
      EXPECT_EQ(after, row);
    } else {
      EXPECT_EQ(after->status, SyncStatus::LocalNewer);
      EXPECT_EQ(after->local_size, 0);
      EXPECT_TRUE(after->is_hydrated);
    }
  }
}

}  // namespace
}  // namespace vx
