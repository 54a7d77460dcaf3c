// A folder link inside the sync folder that points outside it (Photos ->
// ~/Pictures): no download, conflict copy, trash move or removal ever
// creates, replaces, moves or removes anything outside the folder, and no
// upload reads anything through a link.
#include <gtest/gtest.h>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "support/symlinks.h"
#include "sync/download.h"
#include "sync/engine_harness.h"
#include "sync/full_sync.h"
#include "sync/remote_poll.h"
#include "sync/upload.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::kDemoEmail;
using testing::read_file;
using testing::write_file;

// Everything below `root`: each entry's kind, and a file's bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto key = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[key] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[key] = "folder";
    } else {
      tree[key] = "file " + read_file(it->path());
    }
  }
  return tree;
}

const std::string kLinkWarning = "a folder on its path is a symbolic link";

class LinkSafety : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!testing::symlinks_supported()) {
      GTEST_SKIP() << testing::kNoSymlinks;
    }
    harness_ = std::make_unique<testing::EngineHarness>(
        *server_, testing::HarnessOptions{.cloud_filter = GetParam()});
    write_file(outside_.path() / "photo.jpg", "the user's photo");
    write_file(outside_.path() / "2024" / "beach.jpg", "another photo");
    testing::make_link(outside_.path(), harness_->file("Photos"));
    before_ = snapshot(outside_.path());
  }
  void TearDown() override { EXPECT_EQ(snapshot(outside_.path()), before_); }

  void poll() { harness_->run(poll_remote(harness_->engine())); }
  // A row as a file synced earlier under `key` would have, and its remote id.
  SyncStateRecord synced_row(const std::string& key, bool hydrated) {
    auto row = testing::EngineHarness::synced_row(key);
    row.remote_id = server_->put_file(kDemoEmail, key, "remote bytes");
    row.local_checksum = compute_checksum(outside_.path() / "photo.jpg").value();
    row.remote_checksum = row.local_checksum;
    row.is_hydrated = hydrated;
    EXPECT_TRUE(harness_->store().upsert(row).ok());
    return row;
  }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::TempFolder outside_;
  std::map<std::string, std::string> before_;
  testing::LogCapture logs_{log::kSync};
};

TEST_P(LinkSafety, RemoteOnlyDownloadsBelowALinkWriteNothing) {
  // One name lands on a file that exists out there, one needs a new folder.
  for (const std::string key : {"Photos/photo.jpg", "Photos/2025/new.jpg"}) {
    SCOPED_TRACE(key);
    server_->put_file(kDemoEmail, key, "remote version");
    poll();
    auto row = harness_->row(key).value();
    row.status = SyncStatus::RemoteOnly;  // with Cloud Files too: a pinned file is fetched
    row.is_pinned = true;
    ASSERT_TRUE(harness_->store().upsert(row).ok());

    harness_->run(download_file(harness_->engine(), row));

    EXPECT_EQ(harness_->row(key)->error_count, 1);
    EXPECT_TRUE(logs_.has(
        "WARN", "refusing to download " + harness_->file(key).string() + ": " + kLinkWarning))
        << logs_.dump();
  }
}

TEST_P(LinkSafety, RemoteDeletesBelowALinkMoveAndRemoveNothing) {
  for (const bool hydrated : {true, false}) {
    SCOPED_TRACE(hydrated ? "hydrated" : "not hydrated");
    const auto row = synced_row("Photos/photo.jpg", hydrated);
    server_->delete_file(kDemoEmail, *row.remote_id);

    poll();

    EXPECT_FALSE(harness_->row("Photos/photo.jpg").has_value());
    EXPECT_FALSE(fs::exists(harness_->folder() / ".vellumox-trash" / "Photos"));
  }
  EXPECT_EQ(logs_.count("WARN", "failed to trash " + harness_->file("Photos/photo.jpg").string() +
                                    ": " + kLinkWarning),
            2)
      << logs_.dump();
}

TEST_P(LinkSafety, ConflictCopiesBelowALinkAreRefused) {
  auto row = synced_row("Photos/photo.jpg", true);
  row.status = SyncStatus::Conflict;
  ASSERT_TRUE(harness_->store().upsert(row).ok());

  harness_->run(process_pending(harness_->engine()));

  EXPECT_EQ(harness_->row("Photos/photo.jpg")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("Photos/photo.jpg")->error_count, 1);
  EXPECT_TRUE(logs_.has("WARN", "refusing to save a conflict copy of " +
                                    harness_->file("Photos/photo.jpg").string() + ": " +
                                    kLinkWarning))
      << logs_.dump();
}

TEST_P(LinkSafety, ATrashFolderThatIsALinkReceivesNothing) {
  fs::remove(harness_->file("Photos"));
  testing::make_link(outside_.path(), harness_->folder() / ".vellumox-trash");
  write_file(harness_->file("a.txt"), "the user's file");
  auto row = synced_row("a.txt", true);
  // The deleted version itself, which is trashed rather than kept.
  row.local_checksum = compute_checksum(harness_->file("a.txt")).value();
  row.remote_checksum = row.local_checksum;
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  server_->delete_file(kDemoEmail, *row.remote_id);

  poll();

  EXPECT_EQ(read_file(harness_->file("a.txt")), "the user's file");
  EXPECT_TRUE(logs_.has(
      "WARN", "failed to trash " + harness_->file("a.txt").string() + ": " + kLinkWarning))
      << logs_.dump();
}

TEST_P(LinkSafety, UploadsReadNothingThroughALink) {
  // A recorded file replaced by a link to a private file, and a file below
  // the folder link: both rows carry the checksum of the bytes out there,
  // so the service would take them if they were read.
  testing::make_link(outside_.path() / "photo.jpg", harness_->file("a.txt"));
  const struct {
    std::string key;
    std::string reason;
  } cases[] = {{"a.txt", "it is a symbolic link"}, {"Photos/photo.jpg", kLinkWarning}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    SyncStateRecord row;
    row.relative_path = c.key;
    row.status = SyncStatus::LocalOnly;
    row.local_checksum = compute_checksum(outside_.path() / "photo.jpg").value();
    ASSERT_TRUE(harness_->store().upsert(row).ok());

    harness_->run(upload_file(harness_->engine(), row));

    EXPECT_EQ(harness_->row(c.key)->error_count, 1);
    EXPECT_TRUE(logs_.has("WARN", "cannot open " + c.key + ": " + c.reason)) << logs_.dump();
  }
  EXPECT_TRUE(harness_->remote_tree().empty());
}

INSTANTIATE_TEST_SUITE_P(CloudFilter, LinkSafety, ::testing::Bool(),
                         [](const auto& instance) { return instance.param ? "On" : "Off"; });

}  // namespace
}  // namespace vx
