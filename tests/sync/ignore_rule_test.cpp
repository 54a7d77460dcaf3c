#include "sync/ignore_rule.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ShouldIgnore, DecidesByTrashComponentAndFinalName) {
  struct Case {
    const char* path;
    bool ignored;
  };
  const Case cases[] = {
      // The trash folder at any depth, absolute paths tested along their length.
      {".vellumox-trash", true},
      {".vellumox-trash/a.txt", true},
      {"docs/.vellumox-trash/deep/x.pdf", true},
      {"/home/u/Vellumox/.vellumox-trash/x.pdf", true},
      {"/home/.vellumox-trash/Vellumox/x.pdf", true},
      {"Vellumox-Trash/a.txt", false},
      {".vellumox-trash-old/a.txt", false},
      // No final file name.
      {"", true},
      {"/", true},
      {"..", true},
      {"a/..", true},
      {"a/.", false},  // names "a"
      {"a/b/", false},
      // Hidden files and lock files; only the final name counts.
      {".hidden", true},
      {"docs/.git", true},
      {"~$report.docx", true},
      {"a/~lock", true},
      {".hidden/a.txt", false},
      {"~dir/a.txt", false},
      {"a~.txt", false},
      // Temporary and partial downloads.
      {"a.tmp", true},
      {"Docs/report.vellumox.tmp", true},
      {"README.vellumox.tmp", true},
      {"movie.mkv.crdownload", true},
      {"x.partial", true},
      {"a.TMP", false},
      {"a.tmp.txt", false},
      {"tmp", false},
      {"a.partial.doc", false},
      // System files, case-sensitive.
      {"Thumbs.db", true},
      {"pics/Thumbs.db", true},
      {"desktop.ini", true},
      {".DS_Store", true},
      {"THUMBS.DB", false},
      {"Desktop.ini", false},
      // Ordinary names, including ones that are not valid UTF-8.
      {"Docs/Plans/a.txt", false},
      {"/home/u/Vellumox/notes.md", false},
      {"bad\xff.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(should_ignore(c.path), c.ignored) << '"' << c.path << '"';
  }
}

}  // namespace
}  // namespace vx
