// The names the engine derives: temporary downloads, conflict copies, media
// types, and the claims that keep two downloads off one temporary file.
#include <gtest/gtest.h>

#include <algorithm>

#include "sync/file_name_parts.h"
#include "sync/media_type.h"
#include "sync/media_type_table.h"
#include "sync/temp_path_claims.h"
#include "text/path_text.h"

namespace vx {
namespace {

// Compares names and media types derived from file names with exact expected values, without
// creating a file. The naming and media type tests pass names straight to functions and share no
// state. The claims test differs: one TempPathClaims object remembers what it handed out, so each
// result depends on the claims still held. Claims are needed because the temporary name drops the
// extension: report.pdf and report.docx both want report.vellumox.tmp.
TEST(DerivedNames, TemporaryDownloadConflictCopyAndNumberedNames) {
  struct Case {
    const char* name;
    const char* temp;
    const char* conflict;
    const char* numbered;
  };
  // The temporary name replaces the last extension, while the other two insert before it. A
  // leading dot starts no extension, so .bashrc is all stem; a trailing dot is an extension by
  // itself, lost in ends.vellumox.tmp but kept in "ends (2).".
  const Case cases[] = {
      {"report.pdf", "report.vellumox.tmp", "report (local conflict 42).pdf", "report (2).pdf"},
      {"README", "README.vellumox.tmp", "README (local conflict 42)", "README (2)"},
      {"notes.txt", "notes.vellumox.tmp", "notes (local conflict 42).txt", "notes (2).txt"},
      {"archive.tar.gz", "archive.tar.vellumox.tmp", "archive.tar (local conflict 42).gz",
       "archive.tar (2).gz"},
      {"Makefile", "Makefile.vellumox.tmp", "Makefile (local conflict 42)", "Makefile (2)"},
      {".bashrc", ".bashrc.vellumox.tmp", ".bashrc (local conflict 42)", ".bashrc (2)"},
      {"ends.", "ends.vellumox.tmp", "ends (local conflict 42).", "ends (2)."},
  };
  const std::filesystem::path folder = "/s/Docs";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(temp_download_path(folder / c.name), folder / c.temp);
    EXPECT_EQ(conflict_copy_path(folder / c.name, 42), folder / c.conflict);
    EXPECT_EQ(numbered_name(c.name, 2), c.numbered);
  }
}

// The longest names a file system holds still get derived names it holds,
// in the same folder, cut between characters and never before the suffix.
TEST(DerivedNames, DerivedNamesOfTheLongestNamesFitTheNameLimit) {
  const std::string ascii(251, 'a');
  // One byte plus 127 two-byte characters make 255. Each accented letter starts at an odd offset,
  // so a cut to an even length would split one.
  const std::string accents = std::string(1, 'x') + [] {
    std::string text;
    for (int i = 0; i < 127; ++i) {
      text += "\u00e9";  // two bytes each
    }
    return text;
  }();
  const std::filesystem::path folder = "/s/Docs";
  for (const std::string& name : {ascii + ".pdf", ascii + "abcd", accents}) {
    ASSERT_EQ(name.size(), 255u);
    SCOPED_TRACE(name);
    const auto temp = temp_download_path(folder / path_from_utf8(name));
    EXPECT_EQ(temp.parent_path(), folder);
    const std::string temp_name = path_utf8_lossy(temp.filename());
    EXPECT_TRUE(temp_name.ends_with(".vellumox.tmp"));
    // Leaves three bytes for a number that a claim may insert, so the name itself may have at most
    // 252 bytes.
    EXPECT_LE(temp_name.size() + std::string(".12").size(), 255u);
    EXPECT_TRUE(name.starts_with(temp_name.substr(0, temp_name.size() - 13)));

    const auto copy = conflict_copy_path(folder / path_from_utf8(name), 1700000000);
    const std::string copy_name = path_utf8_lossy(copy.filename());
    EXPECT_LE(copy_name.size(), 255u);
    EXPECT_NE(copy_name.find(" (local conflict 1700000000)"), std::string::npos);
    EXPECT_EQ(copy_name.ends_with(".pdf"), name.ends_with(".pdf"));
  }
  // Cut between characters: the stem stays valid UTF-8 ("x" then whole "é"s).
  const std::string temp_name =
      path_utf8_lossy(temp_download_path(folder / path_from_utf8(accents)).filename());
  // Without the 13-byte suffix and the x, an even rest means whole characters: a stem of 239 bytes
  // leaves 238, which is 119 of them.
  EXPECT_EQ((temp_name.size() - std::string(".vellumox.tmp").size() - 1) % 2, 0u);
}

TEST(DerivedNames, MediaTypeByExtensionIgnoringCase) {
  EXPECT_EQ(media_type_for("Docs/report.pdf"), "application/pdf");
  EXPECT_EQ(media_type_for("Docs/REPORT.PDF"), "application/pdf");
  EXPECT_EQ(media_type_for("a.Txt"), "text/plain");
  EXPECT_EQ(media_type_for("photo.JPG"), "image/jpeg");
  EXPECT_EQ(media_type_for("Docs/README"), "application/octet-stream");
  EXPECT_EQ(media_type_for(".bashrc"), "application/octet-stream");
  EXPECT_EQ(media_type_for("x.no-such-extension"), "application/octet-stream");
  EXPECT_EQ(media_type_for("trailing."), "application/octet-stream");
  EXPECT_EQ(media_type_for("dir.pdf/file"), "application/octet-stream");
}

TEST(DerivedNames, GeneratedTableIsSortedWithOneEntryPerExtension) {
  const auto table = media_type_table();
  // An empty table would pass the next check, so the size is asserted first.
  ASSERT_GT(table.size(), 500u);
  // Looks for neighbours that do not strictly ascend. Equal extensions count as such a pair, so
  // finding none proves both the order and the uniqueness.
  EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), [](const auto& a, const auto& b) {
                return !(a.extension < b.extension);
              }) == table.end());
}

TEST(DerivedNames, TempClaimsNeverHandOutOnePathTwice) {
  TempPathClaims claims;
  const std::filesystem::path wanted = "/s/report.vellumox.tmp";
  auto first = claims.claim(wanted);
  auto second = claims.claim(wanted);
  EXPECT_EQ(first.path(), wanted);
  EXPECT_EQ(second.path(), "/s/report.1.vellumox.tmp");
  {
    // Held only to the end of this block: its release frees number 2 for the claim below, while
    // first and second still hold their paths.
    auto third = claims.claim(wanted);
    EXPECT_EQ(third.path(), "/s/report.2.vellumox.tmp");
  }
  EXPECT_EQ(claims.claim(wanted).path(), "/s/report.2.vellumox.tmp");
}

}  // namespace
}  // namespace vx
