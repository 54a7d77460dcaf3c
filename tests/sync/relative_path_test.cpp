#include "sync/relative_path.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ToRelativePath, KeysAreSlashSeparatedAndBelowTheFolder) {
  struct Case {
    std::string path;
    const char* folder;
    std::string key;
  };
  const Case cases[] = {
      {"/s/Docs/Plans/a.txt", "/s", "Docs/Plans/a.txt"},
      {"/s/a.txt", "/s/", "a.txt"},
      {"/s//Docs/./a.txt", "/s", "Docs/a.txt"},
      {"/s", "/s", ""},
      {"/s/Ünïcode/ß.txt", "/s", "Ünïcode/ß.txt"},
      {"/s/Report.TXT", "/s", "Report.TXT"},
      // Not under the folder: the whole path. Components compare whole.
      {"/s2/a.txt", "/s", "/s2/a.txt"},
      {"/other/a.txt", "/s", "/other/a.txt"},
      {"Docs/a.txt", "/s", "Docs/a.txt"},
      // Backslashes become separators; invalid UTF-8 becomes U+FFFD.
      {"/s/back\\slash.txt", "/s", "back/slash.txt"},
      {"C:\\Users\\u\\a.txt", "/s", "C:/Users/u/a.txt"},
      {"/s/bad\xff.txt", "/s", "bad\xEF\xBF\xBD.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_relative_path(c.path, c.folder), c.key) << c.path << " below " << c.folder;
  }
}

}  // namespace
}  // namespace vx
