/*
 * Checks the two rules that tie local paths to remote names, each from a table of cases.
 * relative_key turns a full path into the slash-separated key below the sync folder, and
 * is_safe_remote_name decides whether a name from the service may become such a key. The two tests
 * share no state.
 */
#include "cloud_provider/callback_paths.h"

#include <gtest/gtest.h>

#include "text/path_text.h"

namespace vx::cloud_provider {
namespace {

TEST(CallbackPaths, KeysAreThePartBelowTheSyncFolder) {
  struct Case {
    std::filesystem::path path;
    std::optional<std::string> key;
  };
  const std::filesystem::path folder = "/home/u/Vellumox";
  // An empty key means the sync folder itself, while nullopt means a path outside it.
  const Case cases[] = {
      {"/home/u/Vellumox/Docs/Plans/a.txt", "Docs/Plans/a.txt"},
      {"/home/u/Vellumox", ""},
      {"/home/u/Vellumox/", ""},
      {"/home/u/Vellumox2/a.txt", std::nullopt},  // a sibling with a longer name
      {"/home/u/a.txt", std::nullopt},
      {"/home/u/Vellumox/back\\slash.txt", "back/slash.txt"},
#ifdef _WIN32
      {L"/home/u/Vellumox/bad\xD800.txt", "bad\xEF\xBF\xBD.txt"},  // an unpaired surrogate
#else
      {"/home/u/Vellumox/bad\xff.txt", "bad\xEF\xBF\xBD.txt"},  // not UTF-8
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relative_key(folder, c.path), c.key) << path_utf8_lossy(c.path);
  }
  // Appending an empty part leaves the folder with a trailing separator, which must not change the
  // key.
  EXPECT_EQ(relative_key(folder / "", "/home/u/Vellumox/a"), "a");
}

TEST(CallbackPaths, OnlyRemoteNamesThatStayInsideAreSafe) {
  const std::string_view safe[] = {"a.txt", "Docs/Plans/a.txt", ".hidden", "a..b", "name. x"};
  // Parts made only of dots and spaces are refused, as are empty parts, backslashes and colons.
  // The last entry gives its length because a plain literal would end at the NUL and test just
  // "a".
  const std::string_view unsafe[] = {"",
                                     "/etc/passwd",
                                     "..",
                                     ".",
                                     "a/../../b",
                                     "a/./b",
                                     "a//b",
                                     "a/",
                                     ".. ",
                                     " . ",
                                     "...",
                                     "a\\..\\b",
                                     "file.txt:stream",
                                     "C:evil",
                                     std::string_view("a\0b", 3)};
  for (auto name : safe) {
    EXPECT_TRUE(is_safe_remote_name(name)) << name;
  }
  for (auto name : unsafe) {
    EXPECT_FALSE(is_safe_remote_name(name)) << name;
  }
}

}  // namespace
}  // namespace vx::cloud_provider
