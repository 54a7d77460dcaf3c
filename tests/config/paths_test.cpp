/*
 * Checks how the configuration folder is derived from the platform's environment variables, and
 * that the data folder below it is created when asked for. The resolution tests set the variables
 * through scoped objects, so one case's values are gone before the next begins, and compare paths
 * without needing those folders to exist. The last test works on disk, inside a throw-away user's
 * folders.
 */
#include "config/paths.h"

#include <gtest/gtest.h>

#include "config/test_user.h"

namespace vx {
namespace {

using Env = std::optional<std::string>;

#ifdef _WIN32
// The shell always knows the application data folders; the variables, when
// absolute, take precedence (as the XDG ones do on Linux).
TEST(ConfigDir, FollowsTheApplicationDataFolders) {
  testing::TempFolder dir;
  const auto roaming = dir.path() / "Roaming";
  {
    // The inner block ends before the second half, so these values are put back before the
    // variables are set again.
    testing::ScopedEnv config("APPDATA", testing::utf8_of(roaming));
    testing::ScopedEnv data("LOCALAPPDATA", testing::utf8_of(dir.path() / "Local"));
    auto found = config_dir();
    ASSERT_TRUE(found) << found.error().display();
    EXPECT_EQ(*found, roaming / "vellumox" / "Vellumox Sync" / "config");
    EXPECT_EQ(*config_path(), *found / "config.toml");
  }
  testing::ScopedEnv config("APPDATA", "relative");
  testing::ScopedEnv data("LOCALAPPDATA", std::nullopt);
  auto shell = config_dir();
  ASSERT_TRUE(shell) << shell.error().display();
  // The shell's answer depends on the machine, so only its form is checked: absolute, with the
  // usual last folder.
  EXPECT_TRUE(shell->is_absolute()) << *shell;
  EXPECT_EQ(shell->filename(), "config");
}
#else
TEST(ConfigDir, FollowsTheXdgFoldersAndNeedsBothToResolve) {
  struct Case {
    const char* name;
    // nullopt leaves the variable unset, while "" sets it to an empty value; the two must resolve
    // alike.
    Env home, xdg_config, xdg_data;
    Env expected;  // nullopt: "Cannot resolve OS config directory"
  };
  const std::string tail = "/vellumox/Vellumox Sync/config";
  // With a home, each missing folder has a default below it. Without one, both XDG variables are
  // needed: "/c" alone fails even though it would be enough to name the configuration folder.
  const Case cases[] = {
      {"xdg folders", "/h", "/c", "/d", "/c" + tail},
      {"home only", "/h", std::nullopt, std::nullopt, "/h/.config" + tail},
      {"empty xdg means unset", "/h", "", "", "/h/.config" + tail},
      {"relative xdg is ignored", "/h", "rel", "rel", "/h/.config" + tail},
      {"no home, both xdg", std::nullopt, "/c", "/d", "/c" + tail},
      {"empty home, both xdg", "", "/c", "/d", "/c" + tail},
      {"no home, no data folder", std::nullopt, "/c", std::nullopt, std::nullopt},
      {"no home, no config folder", std::nullopt, std::nullopt, "/d", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv home("HOME", c.home);
    testing::ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config);
    testing::ScopedEnv data("XDG_DATA_HOME", c.xdg_data);
    auto dir = config_dir();
    // data_dir is not called on success, since it would try to create folders under /c or /h.
    if (c.expected) {
      ASSERT_TRUE(dir) << dir.error().display();
      EXPECT_EQ(*dir, *c.expected);
      EXPECT_EQ(*config_path(), *c.expected + "/config.toml");
    } else {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error(), SyncError::config("Cannot resolve OS config directory"));
      EXPECT_FALSE(config_path());
      EXPECT_FALSE(data_dir());
    }
  }
}
#endif

TEST(DataDir, IsCreatedOnDemand) {
  testing::TestUser user;
  testing::ScopedUser as_user(user);
  EXPECT_FALSE(std::filesystem::exists(user.config_dir()));

  // TestUser creates nothing below config_home, so this call has to make the missing parents too.
  auto dir = data_dir();
  ASSERT_TRUE(dir) << dir.error().display();
  EXPECT_EQ(*dir, user.config_dir() / "data");
  EXPECT_TRUE(std::filesystem::is_directory(*dir));

  // The folder is still empty, so a plain remove is enough to free its name for the blocking file.
  std::filesystem::remove(*dir);
  testing::write_file(*dir, "a file where a folder belongs");
  auto blocked = data_dir();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(blocked.error().text(), dir->string());
}

}  // namespace
}  // namespace vx
