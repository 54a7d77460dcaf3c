// What the known folders promise, run against the facility of the OS the
// test runs on (there is no simulation): each folder follows the variable
// that redirects it when that holds an absolute path, and an empty or
// relative value counts as unset.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::ScopedEnv;
using vx::testing::TempFolder;
using vx::testing::utf8_of;

struct FolderCase {
  const char* name;
  KnownFolder folder;
  std::string variable;  // the one that redirects the folder
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<FolderCase> folder_cases() {
#ifdef _WIN32
  return {{"RoamingAppData", KnownFolder::RoamingAppData, "APPDATA"},
          {"LocalAppData", KnownFolder::LocalAppData, "LOCALAPPDATA"},
          {"Profile", KnownFolder::Profile, "USERPROFILE"}};
#else
  return {{"RoamingAppData", KnownFolder::RoamingAppData, "XDG_CONFIG_HOME"},
          {"LocalAppData", KnownFolder::LocalAppData, "XDG_DATA_HOME"},
          {"Profile", KnownFolder::Profile, "HOME"}};
#endif
}

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolders, AnAbsoluteValueRedirectsTheFolder) {
  const TempFolder dir;
  const auto target = dir.path() / fs::path(u8"r\u00e9 \u6587");
  const ScopedEnv redirected(GetParam().variable, utf8_of(target));
  EXPECT_EQ(known_folder(GetParam().folder), target);
}

TEST_P(KnownFolders, AnEmptyOrRelativeValueCountsAsUnset) {
  std::optional<fs::path> unset_answer;
  {
    const ScopedEnv unset(GetParam().variable, std::nullopt);
    unset_answer = known_folder(GetParam().folder);
  }
  if (unset_answer) {
    EXPECT_TRUE(unset_answer->is_absolute()) << *unset_answer;
  }
  const fs::path relative = fs::path("relative") / "folder";
  for (const auto& value : {fs::path(), relative}) {
    const ScopedEnv ignored(GetParam().variable, utf8_of(value));
    EXPECT_EQ(known_folder(GetParam().folder), unset_answer) << value;
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, KnownFolders, ::testing::ValuesIn(folder_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

#ifdef _WIN32
// Windows only: the shell knows every folder without the variables.
TEST(WindowsKnownFolders, TheShellAnswersWhenNoVariableIsSet) {
  for (const auto& c : folder_cases()) {
    const ScopedEnv unset(c.variable, std::nullopt);
    const auto folder = known_folder(c.folder);
    ASSERT_TRUE(folder.has_value()) << c.name;
    EXPECT_TRUE(folder->is_absolute()) << c.name << ": " << *folder;
  }
}
#else
// Linux only: without its XDG variable a folder sits in $HOME, and without
// an absolute $HOME the OS cannot tell where any of them is.
TEST(LinuxKnownFolders, FallBackToTheHomeFolder) {
  const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  {
    const ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), fs::path("/home/ada/.config"));
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), fs::path("/home/ada/.local/share"));
    EXPECT_EQ(known_folder(KnownFolder::Profile), fs::path("/home/ada"));
  }
  for (const auto& home_value : {std::optional<std::string>(), std::optional<std::string>("ada")}) {
    const ScopedEnv home("HOME", home_value);
    for (const auto folder :
         {KnownFolder::RoamingAppData, KnownFolder::LocalAppData, KnownFolder::Profile}) {
      EXPECT_EQ(known_folder(folder), std::nullopt) << home_value.value_or("(unset)");
    }
  }
}
#endif

}  // namespace
}  // namespace vx::platform
