// Which folder the engine takes for the one its database describes: a disk
// that is not mounted leaves an empty folder at the same path, and that
// folder must never be taken while the rows describe files.
#include "sync/folder_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/random_source.h"
#include "support/temp_folder.h"
#include "sync/sync_test_files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class FolderIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.emplace(StateStore::open(dir_.path() / "sync.db").value());
    ASSERT_TRUE(store_->migrate());
  }

  // Ten synced files in `folder` with their rows, as a run before markers
  // existed left them.
  void synced_files(const fs::path& folder) {
    for (int i = 0; i < 10; ++i) {
      const std::string key = "Docs/f" + std::to_string(i) + ".txt";
      write_file(folder / key, "contents " + std::to_string(i));
      testing::set_mtime(folder / key, 1600000000 + i);
      SyncStateRecord row;
      row.relative_path = key;
      row.remote_id = "id" + std::to_string(i);
      row.status = SyncStatus::Synced;
      row.local_size = static_cast<std::int64_t>(fs::file_size(folder / key));
      row.local_mtime = 1600000000 + i;
      ASSERT_TRUE(store_->upsert(row));
    }
  }
  bool check(const fs::path& folder) { return check_sync_folder(folder, *store_, random_); }
  std::string marker(const fs::path& folder) {
    return testing::read_file(folder / std::string(kFolderMarker));
  }

  testing::TempFolder dir_;
  std::optional<StateStore> store_;
  SystemRandom random_;
};

TEST_F(FolderIdentity, AFirstRunAfterAnUpgradeTakesOnlyTheFolderTheRowsDescribe) {
  const fs::path disk = dir_.path() / "disk";
  synced_files(disk);
  const fs::path mount_point = dir_.path() / "mount point";
  fs::create_directories(mount_point);

  EXPECT_FALSE(check(mount_point));
  EXPECT_FALSE(fs::exists(mount_point / std::string(kFolderMarker)));
  EXPECT_FALSE(store_->get_setting("sync_folder_id").value().has_value());

  // Most files there, one edited since: still the folder.
  write_file(disk / "Docs/f3.txt", "edited while the old version was not running");
  EXPECT_TRUE(check(disk));
  EXPECT_FALSE(marker(disk).empty());
  EXPECT_FALSE(check(mount_point));
}

TEST_F(FolderIdentity, AFolderThatLostItsMarkerIsTakenBackOnlyWithItsFiles) {
  const fs::path folder = dir_.path() / "sync";
  fs::create_directories(folder);
  ASSERT_TRUE(check(folder));  // a first run: no rows yet
  const std::string id = marker(folder);
  synced_files(folder);

  fs::remove(folder / std::string(kFolderMarker));
  EXPECT_TRUE(check(folder));
  EXPECT_EQ(marker(folder), id);

  // config.toml names a new place: a copy without the hidden marker is the
  // folder; an empty folder, or one that holds another marker, is not.
  const fs::path copy = dir_.path() / "copy";
  fs::copy(folder, copy, fs::copy_options::recursive);
  for (int i = 0; i < 10; ++i) {
    const std::string key = "Docs/f" + std::to_string(i) + ".txt";
    testing::set_mtime(copy / key, 1600000000 + i);
  }
  fs::remove(copy / std::string(kFolderMarker));
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  const fs::path other = dir_.path() / "other";
  fs::copy(copy, other, fs::copy_options::recursive);
  write_file(other / std::string(kFolderMarker), "another database's folder\n");

  EXPECT_FALSE(check(empty));
  EXPECT_FALSE(check(other));
  EXPECT_TRUE(check(copy));
  EXPECT_EQ(marker(copy), id);
}

}  // namespace
}  // namespace vx
