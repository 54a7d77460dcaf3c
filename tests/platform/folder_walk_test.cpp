// The folder walk: every regular file below the root with its metadata,
// links neither followed nor visited.
#include "platform/folder_walk.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/symlinks.h"
#include "support/temp_folder.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// `path` below `root` as UTF-8 with forward slashes.
std::string key_of(const fs::path& path, const fs::path& root) {
  const auto text = path.lexically_relative(root).generic_u8string();
  return {text.begin(), text.end()};
}

// Every visit: path relative to `root` → size, or -1 for an error.
std::map<std::string, std::int64_t> walk(const fs::path& start, const fs::path& root) {
  std::map<std::string, std::int64_t> seen;
  walk_regular_files(
      start, [&](const WalkedFile& file, const Result<FileMetadata, std::error_code>& metadata) {
        const auto [it, fresh] =
            seen.emplace(key_of(file.path(), root), metadata ? metadata->size : -1);
        EXPECT_TRUE(fresh) << "visited twice: " << it->first;
      });
  return seen;
}

TEST(FolderWalk, VisitsEveryRegularFileWithItsMetadataAndNoLink) {
  testing::TempFolder dir;
  const fs::path root = dir.path() / "root";
  write_file(root / "a.txt", 1);
  write_file(root / "Docs" / "b.pdf", 22);
  write_file(root / "Docs" / "Deep" / "er" / "c.bin", 333);
  write_file(root / "empty", 0);
  fs::create_directory(root / "Empty folder");
  write_file(dir.path() / "outside" / "secret.txt", 4);
  const bool links = testing::symlinks_supported();
  if (links) {
    testing::make_link(root / "a.txt", root / "link.txt");
    testing::make_link(root / "Docs", root / "DocsLink");
    testing::make_link(dir.path() / "outside", root / "Docs" / "OutsideLink");
    testing::make_link(root / "gone", root / "dangling");
  }
#ifndef _WIN32  // a Windows folder holds no pipes
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
#endif

  const std::map<std::string, std::int64_t> expected = {
      {"a.txt", 1}, {"Docs/b.pdf", 22}, {"Docs/Deep/er/c.bin", 333}, {"empty", 0}};
  EXPECT_EQ(walk(root, root), expected);

  // The root itself may be reached through a link; paths keep that spelling.
  if (!links) {
    GTEST_SKIP() << testing::kNoSymlinks;
  }
  testing::make_link(root, dir.path() / "root-link");
  std::map<std::string, std::int64_t> through_link;
  for (const auto& [path, size] : expected) {
    through_link.emplace("root-link/" + path, size);
  }
  EXPECT_EQ(walk(dir.path() / "root-link", dir.path()), through_link);
}

// Files come in the byte order of their relative paths, whatever order the
// listing has, so a walk can be merged with rows sorted by path.
TEST(FolderWalk, VisitsFilesInTheByteOrderOfTheirPaths) {
  testing::TempFolder dir;
  // '-' < '.' < '/' < '0' < 'B' < 'a' < any byte beyond ASCII
  const std::vector<std::string> sorted = {"B",     "a-b/c", "a.txt", "a/b-",    "a/b.c",
                                           "a/b/c", "a/bc",  "a0",    "\xc3\xa9"};
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    write_file(dir.path() / testing::utf8_path(*it), 1);
  }
  std::vector<std::string> visited;
  walk_regular_files(dir.path(), [&](const WalkedFile& file, const auto&) {
    visited.push_back(key_of(file.path(), dir.path()));
  });
  EXPECT_EQ(visited, sorted);
}

TEST(FolderWalk, MtimeIsWholeSecondsAsAMetadataReadGivesThem) {
  testing::TempFolder dir;
  write_file(dir.path() / "Docs" / "a.txt", 5);
  const auto read = read_file_metadata(dir.path() / "Docs" / "a.txt");
  ASSERT_TRUE(read);
  int visits = 0;
  walk_regular_files(dir.path(),
                     [&](const WalkedFile&, const Result<FileMetadata, std::error_code>& m) {
                       ++visits;
                       ASSERT_TRUE(m);
                       EXPECT_EQ(m->size, read->size);
                       EXPECT_EQ(m->mtime_seconds, read->mtime_seconds);
                     });
  EXPECT_EQ(visits, 1);
}

TEST(FolderWalk, AMissingRootOrAFileAsRootVisitsNothing) {
  testing::TempFolder dir;
  write_file(dir.path() / "file.txt", 3);
  EXPECT_TRUE(walk(dir.path() / "missing", dir.path()).empty());
  EXPECT_TRUE(walk(dir.path() / "file.txt", dir.path()).empty());
}

}  // namespace
}  // namespace vx::platform
