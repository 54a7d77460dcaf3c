// Folders reached without following links, against real files: nothing done
// through them lands outside the tree, whatever links stand inside it.
#include "platform/tree_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TreeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "Docs");
    fs::create_directories(outside());
    write_file(outside() / "photo.jpg", "outside bytes");
    fs::create_directory_symlink(outside(), root() / "Photos");
  }
  fs::path root() const { return dir_.path() / "root"; }
  fs::path outside() const { return dir_.path() / "outside"; }
  TreeFolder open(std::vector<fs::path> components, bool create = false) {
    auto folder = TreeFolder::open(root(), components, create);
    EXPECT_TRUE(folder.ok()) << (folder ? "" : folder.error().message());
    return std::move(folder).value();
  }

  testing::TempFolder dir_;
};

TEST_F(TreeFolderTest, ALinkOnTheWayIsRefusedAndNothingIsCreatedBeyondIt) {
  const struct {
    const char* name;
    std::vector<fs::path> components;
    bool create;
    std::errc expected;
  } cases[] = {
      {"a link", {"Photos"}, false, std::errc::too_many_symbolic_link_levels},
      {"below a link, creating",
       {"Photos", "2024"},
       true,
       std::errc::too_many_symbolic_link_levels},
      {"a file", {"Docs", "a.txt"}, true, std::errc::not_a_directory},
      {"missing", {"Nope"}, false, std::errc::no_such_file_or_directory},
  };
  write_file(root() / "Docs" / "a.txt", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = TreeFolder::open(root(), c.components, c.create);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), std::make_error_code(c.expected));
  }
  EXPECT_FALSE(fs::exists(outside() / "2024"));
}

TEST_F(TreeFolderTest, TheRootMayBeALinkAndMissingFoldersAreCreated) {
  fs::create_directory_symlink(root(), dir_.path() / "root-link");
  auto folder = TreeFolder::open(dir_.path() / "root-link", {"New", "Deeper"}, true);
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(fs::is_directory(root() / "New" / "Deeper"));
}

TEST_F(TreeFolderTest, EntriesAreSeenWithoutFollowingThem) {
  const TreeFolder folder = open({});
  write_file(root() / "file.txt", "12345");
  fs::create_symlink(outside() / "photo.jpg", root() / "file-link.jpg");
  ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    EntryKind kind;
  } cases[] = {{"file.txt", EntryKind::File}, {"Docs", EntryKind::Folder},
               {"Photos", EntryKind::Link},   {"file-link.jpg", EntryKind::Link},
               {"pipe", EntryKind::Other},    {"missing", EntryKind::Missing}};
  for (const auto& c : cases) {
    const auto entry = folder.entry(c.name);
    ASSERT_TRUE(entry.ok()) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
  }
  EXPECT_EQ(folder.entry("file.txt")->metadata.size, 5);
}

TEST_F(TreeFolderTest, ANewFileReplacesALinkAsItselfAndReportsWhatWasWritten) {
  const TreeFolder folder = open({"Docs"});
  fs::create_symlink(outside() / "photo.jpg", root() / "Docs" / "x.tmp");

  auto file = folder.create_file("x.tmp");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write("new bytes").ok());
  const auto written = file->close();

  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->size, 9);
  struct stat info {};
  ASSERT_EQ(::lstat((root() / "Docs" / "x.tmp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(written->inode, info.st_ino);
  EXPECT_EQ(written->mtime_ns, info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(root() / "Docs" / "x.tmp"), "new bytes");
  EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
  fs::create_directory(root() / "Docs" / "sub");
  EXPECT_FALSE(folder.create_file("sub").ok());  // a folder is never replaced
  EXPECT_TRUE(fs::is_directory(root() / "Docs" / "sub"));
}

TEST_F(TreeFolderTest, MovesKeepOrReplaceWhatIsThere) {
  const TreeFolder docs = open({"Docs"});
  const TreeFolder top = open({});
  write_file(root() / "Docs" / "mine.txt", "user's work");
  write_file(root() / "Docs" / "taken.txt", "someone else's");

  auto refused = docs.move("mine.txt", docs, "taken.txt", ExistingTarget::Keep);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::errc::file_exists);
  EXPECT_EQ(read_file(root() / "Docs" / "mine.txt"), "user's work");
  EXPECT_EQ(read_file(root() / "Docs" / "taken.txt"), "someone else's");

  ASSERT_TRUE(docs.move("mine.txt", top, "free.txt", ExistingTarget::Keep).ok());
  EXPECT_EQ(read_file(root() / "free.txt"), "user's work");
  ASSERT_TRUE(top.move("free.txt", docs, "taken.txt", ExistingTarget::Replace).ok());
  EXPECT_EQ(read_file(root() / "Docs" / "taken.txt"), "user's work");

  // A link moves as itself.
  ASSERT_TRUE(top.move("Photos", docs, "Photos moved", ExistingTarget::Keep).ok());
  EXPECT_TRUE(fs::is_symlink(root() / "Docs" / "Photos moved"));
  EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
}

TEST_F(TreeFolderTest, RemovingALinkLeavesItsTargetAndAFolderIsNeverRemoved) {
  const TreeFolder folder = open({});
  ASSERT_TRUE(folder.remove_file("Photos").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "Photos")));
  EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
  EXPECT_FALSE(folder.remove_file("Docs").ok());
  EXPECT_TRUE(fs::is_directory(root() / "Docs"));
}

}  // namespace
}  // namespace vx::platform
