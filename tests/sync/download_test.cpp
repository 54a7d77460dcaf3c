// Downloads against the devserver: the temporary file, broken bodies,
// conflict copies and the user's files that must survive.
#include "sync/download.h"

#include <gtest/gtest.h>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "platform/os_file_facts.h"
#include "support/log_capture.h"
#include "sync/conflict_copy.h"
#include "sync/engine_harness.h"
#include "sync/file_facts.h"
#include "sync/full_sync.h"
#include "sync/remote_poll.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::read_file;
using testing::write_file;

// Runs downloads through an engine harness against a devserver, then checks the sync folder, the
// stored row and the log. A test puts a file on the server and polls, which writes its row; the
// row then goes straight to download_file, or process_pending picks it up from the store. The
// order of local writes, polls and upserts decides what the engine knows of the local file, and so
// whether it replaces that file or keeps a copy. The harness's wall clock is fixed, so this suffix
// is the one a conflict copy gets.
const std::string kConflictSuffix = " (local conflict " + std::to_string(testing::kTestNow) + ")";

class Download : public ::testing::Test {
 protected:
  // Builds the harness here and not in the constructor, so that a derived fixture's constructor
  // can still change options_ first.
  void SetUp() override { harness_ = std::make_unique<testing::EngineHarness>(*server_, options_); }

  // The row the poll writes for a file the service holds.
  SyncStateRecord remote_file(const std::string& key, const std::string& bytes) {
    // The file must be on the server before the poll, since the row is read back right after it
    // and has to exist.
    server_->put_file(kDemoEmail, key, bytes);
    harness_->run(poll_remote(harness_->engine()));
    return harness_->row(key).value();
  }
  void download(SyncStateRecord row) {
    harness_->run(download_file(harness_->engine(), std::move(row)));
  }
  std::int64_t mtime_of(const std::string& key) { return mtime_seconds(harness_->file(key)); }
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness_->folder())) {
      // Matches a part of the name, so numbered temporary files such as report.1.vellumox.tmp are
      // found too, in subfolders as well.
      if (entry.path().filename().string().find("vellumox.tmp") != std::string::npos) {
        names.push_back(entry.path().string());
      }
    }
    return names;
  }

  testing::HarnessOptions options_;
  // Declared before harness_, which keeps a reference to the server: members are destroyed in
  // reverse order, so the harness goes first.
  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::LogCapture logs_{log::kSync};
};

TEST_F(Download, FetchesIntoPlaceAndRecordsTheDownloadedChecksum) {
  const std::string bytes(200000, 'r');
  const auto row = remote_file("Docs/Deep/r.bin", bytes);

  // Docs/Deep does not exist locally yet, so the download has to create both folders.
  download(row);

  EXPECT_EQ(read_file(harness_->file("Docs/Deep/r.bin")), bytes);
  const auto after = harness_->row("Docs/Deep/r.bin");
  // Computed from the file on disk, so the two checksums in the row are held against the bytes
  // that really arrived.
  const auto checksum = compute_checksum(harness_->file("Docs/Deep/r.bin")).value();
  EXPECT_EQ(after->status, SyncStatus::Synced);
  EXPECT_EQ(after->local_checksum, checksum);
  EXPECT_EQ(after->remote_checksum, checksum);
  EXPECT_EQ(after->local_size, 200000);
  EXPECT_TRUE(after->is_hydrated);
  EXPECT_EQ(after->remote_id, row.remote_id);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(logs_.has("INFO", "downloaded: Docs/Deep/r.bin"));
}

TEST_F(Download, RecordsTheFactsOfTheFileItWrote) {
  download(remote_file("a.txt", "remote bytes"));

  const auto after = harness_->row("a.txt").value();
  const auto facts = testing::os_file_facts(harness_->file("a.txt"));
  EXPECT_EQ(after.local_mtime_ns, facts.mtime_ns);
  EXPECT_EQ(after.local_inode, facts.identity);
  EXPECT_EQ(after.local_mtime, mtime_of("a.txt"));
  EXPECT_EQ(after.local_size, 12);
}

// Both edits keep the size (9 bytes) and the whole second of the synced file. The first changes
// only the nanoseconds of the time, the second only which file stands at the path, so a comparison
// of size and seconds alone would lose the user's edit.
TEST_F(Download, AnEditWholeSecondsCannotSeeIsKeptAsConflictCopy) {
  const struct {
    const char* key;
    // Rewrites the file as the user would: same size, same second.
    std::function<void(const std::filesystem::path&, std::int64_t recorded_ns)> edit;
  } cases[] = {
      {"rewritten.txt",
       [](const std::filesystem::path& path, std::int64_t ns) {
         write_file(path, "v1 edited");
         // Integer division drops the fraction: 1700000000123456789 becomes 1700000000000000000.
         // If the recorded time has no fraction, a small step is added instead, so the time
         // differs either way.
         const std::int64_t second = ns / 1'000'000'000 * 1'000'000'000;
         testing::set_mtime_ns(path, ns == second ? second + testing::kMtimeStepNs : second);
       }},
      {"replaced.txt",
       [](const std::filesystem::path& path, std::int64_t ns) {
         const auto other = path.parent_path() / "other.tmp";
         write_file(other, "v1 edited");
         // Gives the other file the recorded time to the nanosecond; after the rename only its
         // identity tells it from the synced one.
         testing::set_mtime_ns(other, ns);
         std::filesystem::rename(other, path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    download(remote_file(c.key, "v1 synced"));
    const auto synced = harness_->row(c.key).value();
    c.edit(harness_->file(c.key), *synced.local_mtime_ns);
    // Guards the premise: if the edit moved the whole second, the case would pass without testing
    // the finer facts.
    ASSERT_EQ(mtime_of(c.key), synced.local_mtime);

    download(remote_file(c.key, "v2 remote"));

    EXPECT_EQ(read_file(harness_->file(c.key)), "v2 remote");
    const std::string stem = std::filesystem::path(c.key).stem().string();
    EXPECT_EQ(read_file(harness_->folder() / (stem + kConflictSuffix + ".txt")), "v1 edited");
  }
}

TEST_F(Download, AFolderWithTheFilesNameIsNeitherReplacedNorRenamed) {
  auto row = remote_file("Docs", "a file named like a folder here");
  write_file(harness_->file("Docs/inside.txt"), "kept");

  download(row);
  auto failed = harness_->row("Docs").value();
  // The direct download has failed once by now. As a conflict, the same row makes the pending pass
  // try to set the local item aside first, which must fail for a folder too.
  failed.status = SyncStatus::Conflict;
  failed.retry_at.reset();  // its wait is over
  ASSERT_TRUE(harness_->store().upsert(failed).ok());
  harness_->run(process_pending(harness_->engine()));

  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"Docs/inside.txt", "kept"}}));
  EXPECT_TRUE(leftovers().empty());
  // One failure from the direct download and one from the pending pass.
  EXPECT_EQ(harness_->row("Docs")->error_count, 2);
  const std::string local = harness_->file("Docs").string();
  EXPECT_TRUE(logs_.has("WARN", "cannot download " + local + ": a folder has its name"));
  EXPECT_TRUE(logs_.has("WARN", "cannot keep " + local + " as a conflict copy: it is a folder"))
      << logs_.dump();
}

// A file that replaced a folder elsewhere: the folder here goes when it
// holds no file.
TEST_F(Download, AFolderHoldingNoFileMakesWayForTheFileOfItsName) {
  // Nested folders without a file in them still count as holding nothing.
  std::filesystem::create_directories(harness_->file("Shape/a/b"));
  std::filesystem::create_directories(harness_->file("Shape/c"));

  download(remote_file("Shape", "now a file"));

  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"Shape", "now a file"}}));
  EXPECT_EQ(harness_->row("Shape")->status, SyncStatus::Synced);
}

// The same photo imported on both devices: nothing to keep aside.
TEST_F(Download, ALocalFileHoldingTheDownloadedBytesIsNotCopied) {
  write_file(harness_->file("photo.jpg"), "the same bytes");

  download(remote_file("photo.jpg", "the same bytes"));

  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"photo.jpg", "the same bytes"}}));
  EXPECT_EQ(harness_->row("photo.jpg")->status, SyncStatus::Synced);
}

TEST_F(Download, BodyCutOffLeavesTheOldFileAndNoTemporaryFile) {
  const auto row = remote_file("a.txt", std::string(100000, 'n'));
  write_file(harness_->file("a.txt"), "old contents");
  // Added after the poll, so that the fault meets the download's own request. The body stops after
  // 5000 of its 100000 bytes.
  server_->add_fault([&] {
    auto rule = testing::fault("GET", testing::kStoragePathPrefix);
    rule.cut_body_after = 5000;
    return rule;
  }());

  download(row);

  EXPECT_EQ(read_file(harness_->file("a.txt")), "old contents");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(harness_->row("a.txt")->status, row.status);  // selected again next pass
  EXPECT_EQ(harness_->row("a.txt")->error_count, 1);
  EXPECT_EQ(logs_.count_level("WARN"), 1) << logs_.dump();
}

TEST_F(Download, RowWithoutRemoteIdDoesNothing) {
  auto row = testing::EngineHarness::synced_row("x.txt");
  row.status = SyncStatus::RemoteOnly;
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  download(row);
  EXPECT_TRUE(harness_->statuses().empty());
  // The whole row is compared, so a counted error or a changed status would show as well.
  EXPECT_EQ(harness_->row("x.txt"), row);
}

TEST_F(Download, LocalFileChangedSinceItsRowIsKeptAsConflictCopy) {
  // The poll finds no row for the name: nothing of the local file is known.
  const auto row = remote_file("a.txt", "remote edit");
  write_file(harness_->file("a.txt"), "user's file, not yet scanned");

  download(row);

  EXPECT_EQ(read_file(harness_->file("a.txt")), "remote edit");
  EXPECT_EQ(read_file(harness_->file("a" + kConflictSuffix + ".txt")),
            "user's file, not yet scanned");
  EXPECT_TRUE(
      logs_.has("INFO", "conflict: local copy saved as " +
                            (harness_->folder() / ("a" + kConflictSuffix + ".txt")).string()));
}

TEST_F(Download, UnchangedLocalFileIsReplacedWithoutCopy) {
  write_file(harness_->file("a.txt"), "synced");
  auto row = remote_file("a.txt", "remote edit");
  // Makes the row describe the file on disk, as after an earlier sync: "synced" has 6 bytes.
  // Without these two fields the file would count as changed and be copied.
  row.local_size = 6;
  row.local_mtime = mtime_of("a.txt");
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  download(row);

  EXPECT_EQ(read_file(harness_->file("a.txt")), "remote edit");
  EXPECT_EQ(testing::tree_of(harness_->folder()).size(), 1u);
}

TEST_F(Download, ConflictCopyNeverOverwritesAndBlocksTheDownload) {
  write_file(harness_->file("notes.txt"), "my edit");
  // Takes the very name the conflict copy would get, which the fixed clock makes known in advance.
  write_file(harness_->file("notes" + kConflictSuffix + ".txt"), "an earlier copy");
  auto row = remote_file("notes.txt", "their edit");
  row.status = SyncStatus::Conflict;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  harness_->run(process_pending(harness_->engine()));

  // With no copy made, the download must not run, or the only version of the user's edit would be
  // lost.
  EXPECT_EQ(read_file(harness_->file("notes.txt")), "my edit");
  EXPECT_EQ(read_file(harness_->file("notes" + kConflictSuffix + ".txt")), "an earlier copy");
  EXPECT_EQ(harness_->row("notes.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("notes.txt")->error_count, 1);
  ASSERT_EQ(logs_.count_level("WARN"), 1) << logs_.dump();
  EXPECT_NE(logs_.dump().find((harness_->folder() / "notes.txt").string()), std::string::npos);
}

TEST_F(Download, ConflictRowKeepsLocalCopyThenDownloads) {
  write_file(harness_->file("archive.tar.gz"), "mine");
  auto row = remote_file("archive.tar.gz", "theirs");
  row.status = SyncStatus::Conflict;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  harness_->run(process_pending(harness_->engine()));

  EXPECT_EQ(read_file(harness_->file("archive.tar.gz")), "theirs");
  // Only the last extension stays behind the suffix, so .tar belongs to the stem.
  EXPECT_EQ(read_file(harness_->file("archive.tar" + kConflictSuffix + ".gz")), "mine");
  EXPECT_EQ(harness_->row("archive.tar.gz")->status, SyncStatus::Synced);
}

class ConcurrentDownloads : public Download {
 protected:
  // Runs before SetUp, which hands options_ to the harness; two downloads may then run at once.
  ConcurrentDownloads() { options_.max_concurrency = 2; }
};

TEST_F(ConcurrentDownloads, SharedTemporaryNameIsNeverWrittenTwiceAtOnce) {
  const std::string pdf(300000, 'p');
  const std::string docx(300000, 'd');
  // The returned rows are not needed: the pass below selects both from the store. Both names lead
  // to report.vellumox.tmp.
  remote_file("report.pdf", pdf);
  remote_file("report.docx", docx);
  // Both bodies are in flight at the same time.
  server_->add_fault([&] {
    auto rule = testing::fault("GET", testing::kStoragePathPrefix);
    // Covers both downloads, one use each; the delay keeps the first from finishing before the
    // second starts.
    rule.times = 2;
    rule.delay_ms = 300;
    return rule;
  }());

  harness_->run(process_pending(harness_->engine()));

  // Each file repeats its own letter, so bytes mixed through a shared temporary file would show in
  // either comparison.
  EXPECT_EQ(read_file(harness_->file("report.pdf")), pdf);
  EXPECT_EQ(read_file(harness_->file("report.docx")), docx);
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace vx
