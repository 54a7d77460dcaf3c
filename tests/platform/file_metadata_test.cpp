// One metadata read of a file: its length, mtime and identity, and the
// errors for what is not a regular file.
#include "platform/file_metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "os_file_facts.h"
#include "support/symlinks.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

// Files differ only in length here, since the content is a run of 'x'; a size of 0 still creates
// the file.
void write_file(const fs::path& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(FileMetadata, LengthAndWholeSecondsOfTheFileALinkLeadsTo) {
  testing::TempFolder dir;
  const fs::path file = dir.path() / "report.pdf";
  write_file(file, 1234);
  // The last argument is in microseconds: 999'999 of them are 999'999'000 ns, so mtime_ns ends in
  // those digits while mtime_seconds stays at 1'700'000'000 and is not rounded up to the next
  // second.
  testing::set_mtime(file, 1'700'000'000, 999'999);
  std::vector<fs::path> paths = {file};
  // A link must give the target's 1234 bytes and mtime, not its own, so the same checks run on
  // both paths; where links cannot be made, only the file itself is read.
  if (testing::symlinks_supported()) {
    testing::make_link(file, dir.path() / "link.pdf");
    paths.push_back(dir.path() / "link.pdf");
  }
  for (const auto& path : paths) {
    const auto metadata = read_file_metadata(path);
    ASSERT_TRUE(metadata) << path;
    EXPECT_EQ(metadata->size, 1234);
    EXPECT_EQ(metadata->mtime_seconds, 1'700'000'000);
    EXPECT_EQ(metadata->mtime_ns, 1'700'000'000'999'999'000);
  }
}

TEST(FileMetadata, AReplacedFileIsAnotherFileAtTheSameTime) {
  testing::TempFolder dir;
  const fs::path file = dir.path() / "a.txt";
  // Both files exist at once before the rename, so their identities must differ; deleting and
  // recreating a.txt could hand back the same inode number.
  const fs::path other = dir.path() / "b.txt";
  write_file(file, 10);
  write_file(other, 10);
  testing::set_mtime(file, 1'700'000'000, 0);
  testing::set_mtime(other, 1'700'000'000, 0);
  const auto before = read_file_metadata(file);
  fs::rename(other, file);
  const auto after = read_file_metadata(file);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->inode, testing::os_file_facts(file).identity);
  // The mtimes are equal on both sides and so are the lengths, which leaves the identity to tell
  // the two files apart.
  EXPECT_NE(before->inode, after->inode);
  EXPECT_EQ(before->mtime_ns, after->mtime_ns);
}

TEST(FileMetadata, TimesBefore1970ReadAsZero) {
  testing::TempFolder dir;
  const fs::path file = dir.path() / "old.txt";
  write_file(file, 0);
  // One day before the epoch; the read gives 0 instead of -86'400 or an error.
  testing::set_mtime(file, -86'400, 0);
  const auto metadata = read_file_metadata(file);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->size, 0);
  EXPECT_EQ(metadata->mtime_seconds, 0);
}

TEST(FileMetadata, WhatIsNotARegularFileFails) {
  testing::TempFolder dir;
  fs::create_directory(dir.path() / "folder");
  struct Case {
    const char* name;
    std::errc expected;
  };
  std::vector<Case> cases = {
      {"folder", std::errc::is_a_directory},
      {"missing", std::errc::no_such_file_or_directory},
  };
#ifndef _WIN32  // a Windows folder holds no pipes
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  cases.push_back({"pipe", std::errc::not_supported});
#endif
  if (testing::symlinks_supported()) {
    testing::make_link(dir.path() / "gone", dir.path() / "dangling");
    cases.push_back({"dangling", std::errc::no_such_file_or_directory});
  }
  for (const auto& c : cases) {
    const auto metadata = read_file_metadata(dir.path() / c.name);
    ASSERT_FALSE(metadata) << c.name;
    // error_code equality compares the category too, and make_error_code gives the generic one, so
    // a system-category code with the same number would not match.
    EXPECT_EQ(metadata.error(), std::make_error_code(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace vx::platform
