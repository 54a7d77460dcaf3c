// What the known folders promise, run against the facility of the OS the
// test runs on (there is no simulation): each folder follows the variable
// that redirects it when that holds an absolute path, and an empty or
// relative value counts as unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/temp_dir.h"
#include "platform/known_folders.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using vx::testing::TempDir;

// Sets (or, for nullopt, unsets) an environment variable while it lives.
class ScopedVariable {
 public:
  ScopedVariable(fs::path::string_type name, const std::optional<fs::path::string_type>& value)
      : name_(std::move(name)) {
    if (const auto* old = get()) {
      old_ = old;
    }
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
#ifdef _WIN32
  const wchar_t* get() const {
    return _wgetenv(name_.c_str());
  }
  // An empty value removes the variable.
  void set(const std::optional<std::wstring>& value) {
    _wputenv_s(name_.c_str(), value ? value->c_str() : L"");
  }
#else
  const char* get() const {
    return std::getenv(name_.c_str());
  }
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
#endif

  fs::path::string_type name_;
  std::optional<fs::path::string_type> old_;
};

struct FolderCase {
  const char* name;
  KnownFolder folder;
  fs::path::string_type variable;  // the one that redirects the folder
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<FolderCase> folder_cases() {
#ifdef _WIN32
  return {{"RoamingAppData", KnownFolder::RoamingAppData, L"APPDATA"},
          {"LocalAppData", KnownFolder::LocalAppData, L"LOCALAPPDATA"},
          {"Profile", KnownFolder::Profile, L"USERPROFILE"}};
#else
  return {{"RoamingAppData", KnownFolder::RoamingAppData, "XDG_CONFIG_HOME"},
          {"LocalAppData", KnownFolder::LocalAppData, "XDG_DATA_HOME"},
          {"Profile", KnownFolder::Profile, "HOME"}};
#endif
}

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolders, AnAbsoluteValueRedirectsTheFolder) {
  const TempDir dir;
  const auto target = dir.path() / fs::path(u8"r\u00e9 \u6587");
  const ScopedVariable redirected(GetParam().variable, target.native());
  EXPECT_EQ(known_folder(GetParam().folder), target);
}

TEST_P(KnownFolders, AnEmptyOrRelativeValueCountsAsUnset) {
  std::optional<fs::path> unset_answer;
  {
    const ScopedVariable unset(GetParam().variable, std::nullopt);
    unset_answer = known_folder(GetParam().folder);
  }
  if (unset_answer) {
    EXPECT_TRUE(unset_answer->is_absolute()) << *unset_answer;
  }
  const fs::path relative = fs::path("relative") / "folder";
  for (const auto& value : {fs::path(), relative}) {
    const ScopedVariable ignored(GetParam().variable, value.native());
    EXPECT_EQ(known_folder(GetParam().folder), unset_answer) << value;
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, KnownFolders, ::testing::ValuesIn(folder_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

#ifdef _WIN32
// Windows only: the shell knows every folder without the variables.
TEST(WindowsKnownFolders, TheShellAnswersWhenNoVariableIsSet) {
  for (const auto& c : folder_cases()) {
    const ScopedVariable unset(c.variable, std::nullopt);
    const auto folder = known_folder(c.folder);
    ASSERT_TRUE(folder.has_value()) << c.name;
    EXPECT_TRUE(folder->is_absolute()) << c.name << ": " << *folder;
  }
}
#else
// Linux only: without its XDG variable a folder sits in $HOME, and without
// an absolute $HOME the OS cannot tell where any of them is.
TEST(LinuxKnownFolders, FallBackToTheHomeFolder) {
  const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  const ScopedVariable data("XDG_DATA_HOME", std::nullopt);
  {
    const ScopedVariable home("HOME", "/home/ada");
    EXPECT_EQ(known_folder(KnownFolder::RoamingAppData), fs::path("/home/ada/.config"));
    EXPECT_EQ(known_folder(KnownFolder::LocalAppData), fs::path("/home/ada/.local/share"));
    EXPECT_EQ(known_folder(KnownFolder::Profile), fs::path("/home/ada"));
  }
  for (const auto& home_value : {std::optional<std::string>(), std::optional<std::string>("ada")}) {
    const ScopedVariable home("HOME", home_value);
    for (const auto folder :
         {KnownFolder::RoamingAppData, KnownFolder::LocalAppData, KnownFolder::Profile}) {
      EXPECT_EQ(known_folder(folder), std::nullopt) << home_value.value_or("(unset)");
    }
  }
}
#endif

}  // namespace
}  // namespace vx::platform
