// Folders reached without following links, against real files: nothing done
// through them lands outside the tree, whatever links stand inside it.
#include "platform/tree_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <fstream>
#include <iterator>

#include "os_file_facts.h"
#include "support/symlinks.h"
#include "support/temp_folder.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps Windows from widening line ends, so sizes match the string. The temporary
// stream closes at the end of the statement, so the bytes are written before the caller goes on.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Follows links, unlike the code under test. A file that cannot be opened reads as an empty
// string, which fails the comparisons below, as none expects empty text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh temp folder holding "root", the tree, and its sibling "outside". Where
// links are supported root/Photos leads to outside, so a call that followed it would reach
// photo.jpg.
class TreeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "Docs");
    fs::create_directories(outside());
    write_file(outside() / "photo.jpg", "outside bytes");
    if (links_) {
      testing::make_link(outside(), root() / "Photos");
    }
  }
  fs::path root() const { return dir_.path() / "root"; }
  fs::path outside() const { return dir_.path() / "outside"; }
  // For opens meant to succeed; an empty component list gives the root itself. Tests that expect a
  // refusal call TreeFolder::open directly.
  TreeFolder open(std::vector<fs::path> components, bool create = false) {
    auto folder = TreeFolder::open(root(), components, create);
    EXPECT_TRUE(folder.ok()) << (folder ? "" : folder.error().message());
    return std::move(folder).value();
  }

  testing::TempFolder dir_;
  // Without links, the cases about them are left out.
  const bool links_ = testing::symlinks_supported();
};

TEST_F(TreeFolderTest, ALinkOnTheWayIsRefusedAndNothingIsCreatedBeyondIt) {
  struct Case {
    const char* name;
    std::vector<fs::path> components;
    bool create;
    std::errc expected;
  };
  // Docs/a.txt is written before the loop runs. Its case passes create as true to show that
  // creating does not replace a file standing in the way.
  std::vector<Case> cases = {
      {"a file", {"Docs", "a.txt"}, true, std::errc::not_a_directory},
      {"missing", {"Nope"}, false, std::errc::no_such_file_or_directory},
  };
  if (links_) {
    cases.push_back({"a link", {"Photos"}, false, std::errc::too_many_symbolic_link_levels});
    cases.push_back({"below a link, creating",
                     {"Photos", "2024"},
                     true,
                     std::errc::too_many_symbolic_link_levels});
  }
  write_file(root() / "Docs" / "a.txt", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = TreeFolder::open(root(), c.components, c.create);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), std::make_error_code(c.expected));
  }
  // If the creating case had gone through Photos, 2024 would have appeared here.
  EXPECT_FALSE(fs::exists(outside() / "2024"));
}

TEST_F(TreeFolderTest, TheRootMayBeALinkAndMissingFoldersAreCreated) {
  if (!links_) {
    GTEST_SKIP() << testing::kNoSymlinks;
  }
  // The ban on links covers the components below the root; the root path itself is followed, so
  // the new folders show up under the real root.
  testing::make_link(root(), dir_.path() / "root-link");
  auto folder = TreeFolder::open(dir_.path() / "root-link", {"New", "Deeper"}, true);
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(fs::is_directory(root() / "New" / "Deeper"));
}

TEST_F(TreeFolderTest, EntriesAreSeenWithoutFollowingThem) {
  // Opened before the other entries are made, so entry() has to look at the folder's present
  // state.
  const TreeFolder folder = open({});
  write_file(root() / "file.txt", "12345");
  struct Case {
    const char* name;
    EntryKind kind;
  };
  std::vector<Case> cases = {
      {"file.txt", EntryKind::File}, {"Docs", EntryKind::Folder}, {"missing", EntryKind::Missing}};
  if (links_) {
    testing::make_link(outside() / "photo.jpg", root() / "file-link.jpg");
    cases.push_back({"Photos", EntryKind::Link});
    cases.push_back({"file-link.jpg", EntryKind::Link});
  }
#ifndef _WIN32  // a Windows folder holds no pipes
  ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
  cases.push_back({"pipe", EntryKind::Other});
#endif
  // A name with nothing behind it is a successful answer of kind Missing, not an error, so ok()
  // has to hold for every case.
  for (const auto& c : cases) {
    const auto entry = folder.entry(c.name);
    ASSERT_TRUE(entry.ok()) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
  }
  EXPECT_EQ(folder.entry("file.txt")->metadata.size, 5);
}

TEST_F(TreeFolderTest, ANewFileReplacesALinkAsItselfAndReportsWhatWasWritten) {
  const TreeFolder folder = open({"Docs"});
  // x.tmp starts as a link to photo.jpg: opening it for writing in the usual way would put the new
  // bytes into the file outside.
  if (links_) {
    testing::make_link(outside() / "photo.jpg", root() / "Docs" / "x.tmp");
  }

  auto file = folder.create_file("x.tmp");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write("new bytes").ok());
  // The metadata close() returns is compared with what the system reports for the path, so a stale
  // time or the identity of another file would show.
  const auto written = file->close();

  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->size, 9);
  const auto facts = testing::os_file_facts(root() / "Docs" / "x.tmp");
  EXPECT_TRUE(facts.regular);
  EXPECT_EQ(written->inode, facts.identity);
  EXPECT_EQ(written->mtime_ns, facts.mtime_ns);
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
  if (!links_) {
    // A plain return, not a skip, as the checks above have already run.
    return;
  }
  ASSERT_TRUE(top.move("Photos", docs, "Photos moved", ExistingTarget::Keep).ok());
  EXPECT_TRUE(fs::is_symlink(root() / "Docs" / "Photos moved"));
  EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
}

TEST_F(TreeFolderTest, RemovingALinkLeavesItsTargetAndAFolderIsNeverRemoved) {
  const TreeFolder folder = open({});
  if (links_) {
    ASSERT_TRUE(folder.remove_file("Photos").ok());
    // symlink_status asks about the link itself; fs::exists on the path alone would answer for its
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "Photos")));
    EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
  }
  // Docs is empty here, so the refusal is due to its being a folder and not to its contents.
  EXPECT_FALSE(folder.remove_file("Docs").ok());
  EXPECT_TRUE(fs::is_directory(root() / "Docs"));
}

TEST_F(TreeFolderTest, AFileIsReadAsItselfAndNeverThroughALink) {
  const TreeFolder folder = open({"Docs"});
  write_file(root() / "Docs" / "a.txt", "the file's bytes");

  auto file = folder.open_file("a.txt");
  ASSERT_TRUE(file.ok()) << file.error().message();
  const auto facts = file->metadata();
  ASSERT_TRUE(facts.ok());
  EXPECT_EQ(facts->size, 16);
  EXPECT_EQ(facts->inode, testing::os_file_facts(root() / "Docs" / "a.txt").identity);
  std::string read;
  // Five bytes is less than the 16 in the file, so it takes at least four reads, such as 5, 5, 5
  // and 1, and then one that returns 0 for the end.
  std::array<char, 5> buffer{};
  for (;;) {
    const auto got = file->read(buffer);
    ASSERT_TRUE(got.ok());
    if (*got == 0) {
      break;
    }
    // Only the first *got bytes are new; after a short read the rest of the buffer still holds
    // older ones.
    read.append(buffer.data(), *got);
  }
  EXPECT_EQ(read, "the file's bytes");

  struct Case {
    const char* name;
    std::errc expected;
  };
  std::vector<Case> cases = {{"missing.txt", std::errc::no_such_file_or_directory}};
  fs::create_directory(root() / "Docs" / "sub");
  cases.push_back({"sub", std::errc::is_a_directory});
  if (links_) {
    testing::make_link(outside() / "photo.jpg", root() / "Docs" / "link.jpg");
    cases.push_back({"link.jpg", std::errc::too_many_symbolic_link_levels});
  }
#ifndef _WIN32
  // Opening a pipe for reading normally blocks until a writer comes, so a regression here could
  // hang the test rather than report an error.
  ASSERT_EQ(::mkfifo((root() / "Docs" / "pipe").c_str(), 0600), 0);
  cases.push_back({"pipe", std::errc::not_supported});  // and the open does not wait for a writer
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = folder.open_file(c.name);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), std::make_error_code(c.expected));
  }
}

TEST_F(TreeFolderTest, OnlyAFolderHoldingNoFileIsRemoved) {
  const TreeFolder folder = open({});
  // Folders inside folders still count as empty: Empty holds a/b and c but no file at any depth.
  fs::create_directories(root() / "Empty" / "a" / "b");
  fs::create_directories(root() / "Empty" / "c");
  // Full/empty could be removed by itself; it is there to catch a call that deletes what it can
  // before it meets kept.txt.
  fs::create_directories(root() / "Full" / "empty");
  fs::create_directories(root() / "Full" / "deep" / "er");
  write_file(root() / "Full" / "deep" / "er" / "kept.txt", "user's file");
  write_file(root() / "file.txt", "x");

  ASSERT_TRUE(folder.remove_empty_folder("Empty").ok());
  EXPECT_FALSE(fs::exists(root() / "Empty"));

  const auto full = folder.remove_empty_folder("Full");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), std::errc::directory_not_empty);
  EXPECT_EQ(read_file(root() / "Full" / "deep" / "er" / "kept.txt"), "user's file");
  EXPECT_TRUE(fs::is_directory(root() / "Full" / "empty"));  // nothing goes unless all goes

  EXPECT_FALSE(folder.remove_empty_folder("file.txt").ok());
  EXPECT_TRUE(fs::exists(root() / "file.txt"));
  if (!links_) {
    return;
  }
  // A link is neither followed nor removed, on its own or inside a folder.
  fs::create_directories(outside() / "empty-target");
  testing::make_link(outside() / "empty-target", root() / "Docs" / "to-outside");
  const auto linked = folder.remove_empty_folder("Photos");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), std::errc::too_many_symbolic_link_levels);
  // The link is all that Docs holds, so a link counts as content. Its target is an empty folder,
  // which a call that followed the link could have removed.
  EXPECT_EQ(folder.remove_empty_folder("Docs").error(), std::errc::directory_not_empty);
  EXPECT_TRUE(fs::is_symlink(root() / "Docs" / "to-outside"));
  EXPECT_TRUE(fs::is_directory(outside() / "empty-target"));
  EXPECT_EQ(read_file(outside() / "photo.jpg"), "outside bytes");
}

}  // namespace
}  // namespace vx::platform
