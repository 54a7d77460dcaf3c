/*
 * Checks how a path and the sync folder become the slash-separated key of a row, using one table
 * of paths, folders and expected keys.
 */
#include "sync/relative_path.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "text/path_text.h"

namespace vx {
namespace {

TEST(ToRelativePath, KeysAreSlashSeparatedAndBelowTheFolder) {
  struct Case {
    // Held as a path, not as a string, so that a case can carry a name that is not valid Unicode
    // on either system.
    std::filesystem::path path;
    const char* folder;
    std::string key;
  };
  using testing::utf8_path;
  const Case cases[] = {
      {"/s/Docs/Plans/a.txt", "/s", "Docs/Plans/a.txt"},
      {"/s/a.txt", "/s/", "a.txt"},
      {"/s//Docs/./a.txt", "/s", "Docs/a.txt"},
      {"/s", "/s", ""},
      {utf8_path("/s/Ünïcode/ß.txt"), "/s", "Ünïcode/ß.txt"},
      {"/s/Report.TXT", "/s", "Report.TXT"},
      // Not under the folder: the whole path. Components compare whole.
      {"/s2/a.txt", "/s", "/s2/a.txt"},
      {"/other/a.txt", "/s", "/other/a.txt"},
      {"Docs/a.txt", "/s", "Docs/a.txt"},
      // Backslashes become separators; invalid UTF-8 becomes U+FFFD.
      {"/s/back\\slash.txt", "/s", "back/slash.txt"},
      {"C:\\Users\\u\\a.txt", "/s", "C:/Users/u/a.txt"},
#ifdef _WIN32
      {L"/s/bad\xD800.txt", "/s", "bad\xEF\xBF\xBD.txt"},  // an unpaired surrogate
#else
      {"/s/bad\xff.txt", "/s", "bad\xEF\xBF\xBD.txt"},
#endif
  };
  for (const auto& c : cases) {
    // The path is printed through the lossy conversion because one case in the table has no exact
    // UTF-8 form.
    EXPECT_EQ(to_relative_path(c.path, c.folder), c.key)
        << path_utf8_lossy(c.path) << " below " << c.folder;
  }
}

}  // namespace
}  // namespace vx
