// Folders and files readable by the user only, against real files: on Linux
// their modes, on Windows their access lists.
#include "platform/private_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/symlinks.h"
#include "support/temp_folder.h"
#include "support/under_wine.h"
#include "support/users_only.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

using testing::users_only;

// Checks each level the call makes, not just the deepest: if only "b" were left with ordinary
// access, looking at "c" alone would miss it.
TEST(PrivateFiles, CreatedFoldersAndFilesAreTheUsersOnly) {
  testing::TempFolder dir;
  const fs::path deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_private_folders(deep).ok());
  ASSERT_TRUE(create_private_file(deep / "f").ok());
  for (const auto& path : {dir.path() / "a", dir.path() / "a" / "b", deep, deep / "f"}) {
    EXPECT_TRUE(users_only(path)) << path;
  }

  // What exists is left as it is.
  std::ofstream(dir.path() / "kept") << "contents";
  // The kept file must start out with wider access, or the check after the call could not tell a
  // file left alone from one that was tightened.
  ASSERT_FALSE(users_only(dir.path() / "kept"));
  ASSERT_TRUE(create_private_file(dir.path() / "kept").ok());
  EXPECT_FALSE(users_only(dir.path() / "kept"));
  std::ifstream in(dir.path() / "kept");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "contents");
}

TEST(PrivateFiles, ExistingOnesAreTightenedAllTheWayDownButLinksAreNotFollowed) {
  testing::TempFolder dir;
  // A missing path counts as success, since there is nothing to tighten. This stands before the
  // Wine skip so that it is checked there too.
  EXPECT_TRUE(make_private(dir.path() / "missing").ok());
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine's SetNamedSecurityInfoW keeps the parent's entries even when told "
                    "the list is protected, so nothing existing can be tightened";
  }
  const fs::path config = dir.path() / "config";
  fs::create_directories(config / "logs");
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(config / "config.toml") << "x";
  std::ofstream(config / "logs" / "vellumox.log.2024-01-01") << "x";
  std::ofstream(dir.path() / "elsewhere" / "shared.txt") << "x";
  if (testing::symlinks_supported()) {
    testing::make_link(dir.path() / "elsewhere", config / "link");
  }

  ASSERT_TRUE(make_private(config).ok());

  for (const auto& path : {config, config / "logs", config / "config.toml",
                           config / "logs" / "vellumox.log.2024-01-01"}) {
    EXPECT_TRUE(users_only(path)) << path;
  }
  // Both would now be the user's only if the walk had gone through config/link.
  EXPECT_FALSE(users_only(dir.path() / "elsewhere"));
  EXPECT_FALSE(users_only(dir.path() / "elsewhere" / "shared.txt"));
}

#else

// Mode of the entry itself, a link not followed. The mask drops the file type bits, so a regular
// file's 0100600 comes back as 0600. If lstat fails, the zeroed struct gives 0, which matches no
// mode expected here.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs the test body under a permissive umask, as a careless session has.
class PrivateFiles : public ::testing::Test {
 protected:
  // With a umask of 0 nothing is taken off the mode a call asks for: a folder made with 0777 stays
  // 0777, so the 0700 expected below has to come from the code under test. The umask belongs to
  // the whole process, hence the restore in TearDown.
  void SetUp() override { saved_ = ::umask(0); }
  void TearDown() override { ::umask(saved_); }

  testing::TempFolder dir_;
  mode_t saved_ = 0;
};

TEST_F(PrivateFiles, CreatedFoldersAndFilesAreTheUsersOnly) {
  const fs::path deep = dir_.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_private_folders(deep).ok());
  ASSERT_TRUE(create_private_file(deep / "f").ok());
  for (const auto& folder : {dir_.path() / "a", dir_.path() / "a" / "b", deep}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  EXPECT_EQ(mode_of(deep / "f"), 0600u);

  // What exists is left as it is.
  std::ofstream(dir_.path() / "kept") << "contents";
  ::chmod((dir_.path() / "kept").c_str(), 0644);
  ASSERT_TRUE(create_private_file(dir_.path() / "kept").ok());
  // The 0644 was set by chmod, because the stream alone would give 0666 under this umask; a call
  // that tightened existing files would show 0600.
  EXPECT_EQ(mode_of(dir_.path() / "kept"), 0644u);
  std::ifstream in(dir_.path() / "kept");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "contents");
}

TEST_F(PrivateFiles, ExistingOnesAreTightenedAllTheWayDownButLinksAreNotFollowed) {
  const fs::path config = dir_.path() / "config";
  fs::create_directories(config / "logs");
  fs::create_directories(dir_.path() / "elsewhere");
  std::ofstream(config / "config.toml") << "x";
  std::ofstream(config / "logs" / "vellumox.log.2024-01-01") << "x";
  std::ofstream(dir_.path() / "elsewhere" / "shared.txt") << "x";
  testing::make_link(dir_.path() / "elsewhere", config / "link");
  for (const auto& path : {config, config / "logs"}) {
    ::chmod(path.c_str(), 0755);
  }
  // shared.txt starts with the same 0664 as the files under config, so afterwards only its place
  // behind the link explains a different mode.
  for (const auto& path : {config / "config.toml", config / "logs" / "vellumox.log.2024-01-01",
                           dir_.path() / "elsewhere" / "shared.txt"}) {
    ::chmod(path.c_str(), 0664);
  }
  ::chmod((dir_.path() / "elsewhere").c_str(), 0755);

  ASSERT_TRUE(make_private(config).ok());

  // Folders keep the user's execute bit, without which the user could not enter them.
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(mode_of(config / "logs"), 0700u);
  EXPECT_EQ(mode_of(config / "config.toml"), 0600u);
  EXPECT_EQ(mode_of(config / "logs" / "vellumox.log.2024-01-01"), 0600u);
  EXPECT_EQ(mode_of(dir_.path() / "elsewhere"), 0755u);
  EXPECT_EQ(mode_of(dir_.path() / "elsewhere" / "shared.txt"), 0664u);
  EXPECT_TRUE(make_private(dir_.path() / "missing").ok());
}

#endif

}  // namespace
}  // namespace vx::platform
