// A folder inside the sync folder on which another disk is mounted: while
// the disk is away the folder is empty or gone, and its files are absent,
// not deleted.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "sync/engine_harness.h"
#include "sync/full_sync.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

#ifndef _WIN32

// A small file system of its own (a tmpfs), reachable at `disk` and
// attached to the sync folder by bind mounts, as a disk plugged in.
class SubMount : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(disk_);
    if (::mount("vellumox-test", disk_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs CAP_SYS_ADMIN (root): " << std::strerror(errno);
    }
    disk_mounted_ = true;
    harness_.emplace(*server_);
  }
  void TearDown() override {
    unplug();
    harness_.reset();
    if (disk_mounted_) {
      ::umount2(disk_.c_str(), MNT_DETACH);
    }
  }
  fs::path ext() { return harness_->folder() / "Ext"; }
  void plug() {
    fs::create_directories(ext());
    ASSERT_EQ(::mount(disk_.c_str(), ext().c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    plugged_ = true;
  }
  void unplug() {
    if (plugged_) {
      ASSERT_EQ(::umount2(ext().c_str(), MNT_DETACH), 0) << std::strerror(errno);
      plugged_ = false;
    }
  }
  void sync() { harness_->run(full_sync(harness_->engine())); }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  testing::TempFolder dir_;
  fs::path disk_ = dir_.path() / "disk";
  bool disk_mounted_ = false;
  bool plugged_ = false;
  std::optional<testing::EngineHarness> harness_;
};

TEST_F(SubMount, AnUnpluggedDiskDeletesNothingAndSyncingResumesWhenItIsBack) {
  plug();
  for (int i = 0; i < 20; ++i) {
    write_file(ext() / ("f" + std::to_string(i) + ".txt"), "on the disk " + std::to_string(i));
  }
  write_file(harness_->file("top.txt"), "beside it");
  sync();
  ASSERT_EQ(harness_->remote_tree().size(), 21u);

  // Unplugged: an empty folder where the disk was; then not even that.
  unplug();
  sync();
  fs::remove(ext());
  sync();
  EXPECT_EQ(harness_->remote_tree().size(), 21u);
  EXPECT_TRUE(harness_->row("Ext/f7.txt").has_value());

  // Back, with a change made elsewhere meanwhile.
  plug();
  write_file(ext() / "f7.txt", "edited on the disk");
  sync();
  const auto remote = harness_->remote_tree();
  EXPECT_EQ(remote.size(), 21u);
  EXPECT_EQ(remote.at("Ext/f7.txt"), "edited on the disk");
}

#else

TEST(SubMount, AnUnpluggedDiskDeletesNothingAndSyncingResumesWhenItIsBack) {
  GTEST_SKIP() << "mounting a volume on a folder needs administrator rights on Windows";
}

#endif

}  // namespace
}  // namespace vx
