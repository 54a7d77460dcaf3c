/*
 * Makes real changes in temporary folders and checks which paths the platform's watcher hands to
 * its handler. A test starts a watcher on a root, changes files, and waits on a Collector, which
 * the watcher fills through its handler. Files made before the watch starts are the setup and are
 * not expected in the deliveries; later ones are. Most waits run on the real clock with short
 * periods, while the burst test moves a manual clock so that it decides when the quiet period
 * ends.
 */
#include "platform/file_watcher.h"

#include <gtest/gtest.h>

#include <thread>

#include "file_watcher_test_support.h"
#ifdef _WIN32
#include "platform/windows/wide_text.h"
#else
#include "platform/linux/file_watcher_inotify.h"
#endif
#include "support/symlinks.h"
#include "support/under_wine.h"

namespace vx {
namespace {

using namespace vx::testing;
using namespace std::chrono_literals;

// Gives each test a watched root, a folder beside it and a collector. The watcher is a local of
// the test body, so it is destroyed before these members, which its handler still uses until then.
class FileWatcherTest : public ::testing::Test {
 protected:
  // Returns a watcher already watching the root, so whatever the test needs to exist beforehand
  // must be made before this call. The checks are EXPECT because gtest's ASSERT macros work only
  // in functions that return void.
  std::unique_ptr<FileWatcher> start(FileWatcherOptions options = quick_options()) {
    auto watcher = create_file_watcher(collector.handler(), std::move(options));
    EXPECT_TRUE(watcher.ok());
    auto watched = watcher.value()->watch_recursive(root());
    EXPECT_TRUE(watched.ok()) << watched.error();
    return std::move(watcher).value();
  }
  const fs::path& root() const { return folder.path(); }

  TempFolder folder;
  TempFolder outside;  // same file system, not watched
  Collector collector;
};

TEST_F(FileWatcherTest, ReportsEachKindOfChange) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> act;
    Paths expected;                   // below the root
    bool in_existing_folder = false;  // below the root, in a folder made before the watch
  };
  // A rename is expected under both names, since the old path has gone and the new one has
  // appeared; a new folder is reported even with nothing in it.
  const Case cases[] = {
      {"create", [](const fs::path& r) { append_file(r / "new.txt", "x"); }, {"new.txt"}},
      {"modify", [](const fs::path& r) { append_file(r / "old.txt", "more"); }, {"old.txt"}},
      {"delete", [](const fs::path& r) { fs::remove(r / "old.txt"); }, {"old.txt"}},
      {"rename",
       [](const fs::path& r) { fs::rename(r / "old.txt", r / "renamed.txt"); },
       {"old.txt", "renamed.txt"}},
      {"deep",
       [](const fs::path& r) { append_file(r / "d1/d2/deep.txt", "x"); },
       {"d1/d2/deep.txt"},
       true},
      {"empty folder",
       [](const fs::path& r) { fs::create_directory(r / "d1/made"); },
       {"d1/made"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.in_existing_folder && under_wine()) {
      continue;  // Wine watches no folder below the root that existed before the watch
    }
    // Each case gets its own tree, collector and watcher, so a late delivery from one case cannot
    // count as an extra path in the next.
    TempFolder tree;
    append_file(tree.path() / "old.txt", "old");
    fs::create_directories(tree.path() / "d1/d2");
    Collector seen;
    auto watcher = create_file_watcher(seen.handler(), quick_options());
    ASSERT_TRUE(watcher.ok());
    ASSERT_TRUE(watcher.value()->watch_recursive(tree.path()).ok());

    c.act(tree.path());
    Paths expected;
    for (const auto& relative : c.expected) {
      expected.insert(tree.path() / relative);
    }
    // The wait ends as soon as the expected paths are among those seen; the equality after it then
    // catches extra ones, such as a parent folder reported along with its file.
    ASSERT_TRUE(seen.wait_for_paths(expected));
    EXPECT_EQ(seen.paths(), expected) << "nothing else is reported";
    for (const auto& delivery : seen.deliveries()) {
      EXPECT_FALSE(delivery.overflow);
      EXPECT_TRUE(delivery.errors.empty());
    }
  }
}

TEST_F(FileWatcherTest, ABurstIsOneDeliveryOnceQuiet) {
#ifdef _WIN32
  GTEST_SKIP() << "waits on the inotify watcher's count of pending paths; the delivery loop "
                  "it checks is the one the Windows watcher shares";
#else
  // These exist before the watch, so the paths pending later come only from the changes made after
  // it.
  append_file(root() / "old.txt", "old");
  append_file(root() / "moving.txt", "m");
  append_file(root() / "gone.txt", "g");
  auto clock = std::make_shared<ManualClock>();
  auto options = quick_options();
  // With this clock the quiet period cannot run out while the changes are still being made,
  // however slow the machine is, so they cannot be split into two deliveries.
  options.clock = clock;
  auto watcher = file_watcher::InotifyFileWatcher::create(collector.handler(), options);
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value()->watch_recursive(root()).ok());

  for (int i = 0; i < 3; ++i) {
    append_file(root() / "new.txt", "n");
    append_file(root() / "old.txt", "o");
  }
  fs::rename(root() / "moving.txt", root() / "moved.txt");
  fs::remove(root() / "gone.txt");  // last: its path is noted after all the others
  // Six appends touch two paths, the rename adds two and the removal one, so five distinct paths
  // are pending.
  const Paths expected{root() / "new.txt", root() / "old.txt", root() / "moving.txt",
                       root() / "moved.txt", root() / "gone.txt"};
  // The reader notes changes on its own thread; moving the clock before all five are noted could
  // deliver some of them early and leave the rest behind.
  while (watcher.value()->pending_paths() < expected.size()) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(collector.deliveries().empty()) << "the clock has not moved";

  clock->advance(options.quiet_period);
  ASSERT_TRUE(collector.wait_until([](const auto& d) { return !d.empty(); }));
  const auto deliveries = collector.deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  // The union below merges repeats, so a path listed twice would show only in this count.
  EXPECT_EQ(deliveries[0].paths.size(), expected.size()) << "each path once";
  EXPECT_EQ(Collector::union_of(deliveries), expected);
  EXPECT_EQ(watcher.value()->pending_paths(), 0u);
#endif
}

TEST_F(FileWatcherTest, AFolderCreatedLaterIsWatchedAndItsFirstFilesReported) {
  auto watcher = start();
  // Files made right after the folder usually exist before its watch does.
  fs::create_directories(root() / "sub/deeper");
  // These writes race with the new folder's watch. Whichever comes first, the files must be
  // reported, either from a notification or by looking into the folder once it is watched.
  append_file(root() / "sub/a.txt", "a");
  append_file(root() / "sub/deeper/b.txt", "b");
  ASSERT_TRUE(collector.wait_for_paths(
      {root() / "sub", root() / "sub/a.txt", root() / "sub/deeper", root() / "sub/deeper/b.txt"}));

  // Written only after the folder's first contents have arrived, so this checks that the nested
  // folder itself is now watched.
  append_file(root() / "sub/deeper/later.txt", "c");
  EXPECT_TRUE(collector.wait_for_paths({root() / "sub/deeper/later.txt"}));
}

TEST_F(FileWatcherTest, ATreeMovedInIsReportedWholeAndWatched) {
  fs::create_directories(outside.path() / "tree/nested");
  append_file(outside.path() / "tree/a.txt", "a");
  append_file(outside.path() / "tree/nested/b.txt", "b");
  auto watcher = start();

  // A rename within one file system notifies only about the top folder, so the paths inside it
  // have to be found by looking through the tree.
  fs::rename(outside.path() / "tree", root() / "tree");
  ASSERT_TRUE(collector.wait_for_paths({root() / "tree", root() / "tree/a.txt",
                                        root() / "tree/nested", root() / "tree/nested/b.txt"}));

  if (under_wine()) {
    // The moved tree's folders were made before the watch, and Wine's
    // recursive watch now and then misses later writes in such a folder.
    return;
  }
  // The nested folder was made outside the root, so this write is seen only if the watch was
  // extended to it after the move.
  append_file(root() / "tree/nested/c.txt", "c");
  EXPECT_TRUE(collector.wait_for_paths({root() / "tree/nested/c.txt"}));
}

TEST_F(FileWatcherTest, FoldersRenamedOrMovedOutAreFollowed) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine's recursive watch loses track of folders made before it: a renamed "
                    "one reports under both names, one moved out goes on reporting";
  }
  fs::create_directories(root() / "before/inner");
  fs::create_directories(root() / "leaving");
  auto watcher = start();

  // A Linux watch belongs to the folder and not to its name: the renamed one must report under its
  // new path, and the one moved out must be dropped.
  fs::rename(root() / "before", root() / "after");
  fs::rename(root() / "leaving", outside.path() / "left");
  append_file(root() / "after/inner/x.txt", "x");
  append_file(outside.path() / "left/y.txt", "y");
  append_file(root() / "marker.txt", "m");  // notified after the two above

  // Once the marker has arrived, the earlier write in the folder that left would have been seen
  // too, so its absence below means something.
  ASSERT_TRUE(collector.wait_for_paths({root() / "after/inner/x.txt", root() / "marker.txt"}));
  const Paths seen = collector.paths();
  EXPECT_TRUE(seen.count(root() / "before")) << "the old name is reported";
  EXPECT_FALSE(seen.count(root() / "before/inner/x.txt"));
  EXPECT_FALSE(seen.count(root() / "leaving/y.txt")) << "a folder that left is not watched";
}

TEST_F(FileWatcherTest, SymbolicLinksBelowTheRootAreNotFollowed) {
  if (!symlinks_supported()) {
    GTEST_SKIP() << kNoSymlinks;
  }
  fs::create_directory(outside.path() / "target");
  make_link(outside.path() / "target", root() / "link");
  make_link(root(), outside.path() / "root-link");
  // The root itself may be a link: it is what the caller chose to watch.
  auto watcher = create_file_watcher(collector.handler(), quick_options());
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE(watcher.value()->watch_recursive(outside.path() / "root-link").ok());

  // The write behind the link comes before the marker, so if the link were followed its path would
  // be expected among those collected by the time the marker is there.
  append_file(outside.path() / "target/through-link.txt", "x");
  append_file(root() / "marker.txt", "m");

  // Paths keep the spelling of the root that was passed in: the file is reported below root-link,
  // not below the folder the link leads to.
  ASSERT_TRUE(collector.wait_for_paths({outside.path() / "root-link/marker.txt"}));
  // Comparing file names alone rules out through-link.txt under either spelling, by way of the
  // link or of its target.
  for (const auto& path : collector.paths()) {
    EXPECT_EQ(path.filename(), "marker.txt") << path;
  }
}

TEST_F(FileWatcherTest, WatchingAMissingFolderOrAFileFailsWithTheSystemText) {
  append_file(root() / "file.txt", "x");
  struct Case {
    fs::path folder;
    std::string error;
  };
#ifdef _WIN32
  // The folder's name, then the system's message for the Win32 error.
  const auto text = [&](const char* name, DWORD code) {
    return "cannot watch " + utf8_of(root() / name) + ": " + platform::windows::error_text(code);
  };
  const Case cases[] = {
      {root() / "missing", text("missing", ERROR_FILE_NOT_FOUND)},
      {root() / "file.txt", text("file.txt", ERROR_DIRECTORY)},
  };
#else
  // Here the error is the system's text alone, without the folder's name that the Windows cases
  // put in front.
  const Case cases[] = {
      {root() / "missing", "No such file or directory"},
      {root() / "file.txt", "Not a directory"},
  };
#endif
  auto watcher = create_file_watcher(collector.handler(), quick_options());
  ASSERT_TRUE(watcher.ok());
  // One watcher serves all cases, so a refused folder must also leave it able to answer the next
  // call.
  for (const auto& c : cases) {
    const auto watched = watcher.value()->watch_recursive(c.folder);
    ASSERT_FALSE(watched.ok()) << c.folder;
    EXPECT_EQ(watched.error(), c.error);
  }
}

}  // namespace
}  // namespace vx
