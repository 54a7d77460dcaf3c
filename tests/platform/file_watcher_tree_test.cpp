// Lost notifications: the kernel's queue cannot be shrunk for one process, so
// these tests feed the overflow record by hand, once through the watch tree
// on a real inotify instance and once through a whole watcher reading a pipe.
#include "platform/linux/file_watcher_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>

#include "file_watcher_test_support.h"
#include "platform/linux/file_watcher_inotify.h"
#include "platform/linux/file_watcher_notify_events.h"
#include "support/log_capture.h"

namespace vx::file_watcher {
namespace {

using namespace vx::testing;

// Keeps what the tree reports, by kind. Paths go into a set, so repeated notifications for one
// file count once, while overflows and lost roots are counted one by one so that a repeat would
// show.
struct RecordingSink : ChangeSink {
  void changed(const fs::path& path) override { paths.insert(path); }
  void overflowed() override { ++overflows; }
  void failed(std::string error) override { errors.push_back(std::move(error)); }
  void root_lost(const fs::path& root) override { lost_roots.push_back(root); }

  Paths paths;
  int overflows = 0;
  std::vector<fs::path> lost_roots;
  std::vector<std::string> errors;
};

// Applies everything queued on `fd` so far.
void drain(int fd, WatchTree& tree, ChangeSink& sink) {
  // The decoder copes with unaligned records, but the buffer is aligned for inotify_event all the
  // same; one read returns as many whole records as fit.
  alignas(inotify_event) std::array<char, 16384> buffer;
  ssize_t got;
  // The descriptor must be non-blocking: with nothing left, read then returns -1 and the loop
  // ends, where a blocking one would wait for the next change.
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    for (const auto& event : decode_notify_events(buffer.data(), static_cast<std::size_t>(got))) {
      tree.apply(event, sink);
    }
  }
}

TEST(WatchTreeOverflow, RewatchesFoldersThatAppearedOrMovedWhileNotificationsWereLost) {
  TempFolder folder;
  const fs::path& root = folder.path();
  fs::create_directories(root / "renamed-unseen");
  OwnedFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  WatchTree tree(fd.get(), {});
  ASSERT_TRUE(tree.add_root(root).ok());

  // Changes whose notifications are never read, as if the queue overflowed.
  fs::create_directories(root / "unseen/nested");
  fs::rename(root / "renamed-unseen", root / "now-here");
  RecordingSink sink;
  // Watch -1 belongs to no folder. On this record the tree has to compare its watches with what is
  // on disk, as the changes above have not been read.
  tree.apply({-1, IN_Q_OVERFLOW, ""}, sink);
  EXPECT_EQ(sink.overflows, 1);
  EXPECT_TRUE(sink.errors.empty());
  // The four are the root, unseen, unseen/nested and now-here; the renamed folder counts once,
  // under its new name.
  EXPECT_EQ(tree.watched_folders(), 4u);

  // These old records describe folders the tree has already caught up with, so applying them must
  // not spoil the watches; the paths they report are then cleared to leave only the two writes
  // below.
  drain(fd.get(), tree, sink);  // the notifications from before the overflow
  sink.paths.clear();
  append_file(root / "unseen/nested/a.txt", "a");
  append_file(root / "now-here/b.txt", "b");
  drain(fd.get(), tree, sink);
  EXPECT_EQ(sink.paths, (Paths{root / "unseen/nested/a.txt", root / "now-here/b.txt"}));
}

TEST(WatchTreeRoot, MovedOrDeletedRootIsReportedAndNoLongerFollowed) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "moved");
    TempFolder folder;
    // The root lies one level below the temporary folder, so it can be moved or deleted while that
    // folder stays.
    const fs::path root = folder.path() / "sync";
    fs::create_directories(root / "sub");
    OwnedFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    WatchTree tree(fd.get(), {});
    ASSERT_TRUE(tree.add_root(root).ok());

    if (deleted) {
      fs::remove_all(root);
    } else {
      fs::rename(root, folder.path() / "elsewhere");
    }
    RecordingSink sink;
    drain(fd.get(), tree, sink);
    // Deleting the tree also sends records for sub, yet the root must be reported exactly once.
    EXPECT_EQ(sink.lost_roots, std::vector<fs::path>{root});
    // Zero means that the watch on sub went along with the root's; in the moved case that folder
    // still exists and would otherwise go on reporting.
    EXPECT_EQ(tree.watched_folders(), 0u);

    // Edits in the moved tree are not reported under the old names.
    sink.paths.clear();
    if (!deleted) {
      append_file(folder.path() / "elsewhere/sub/a.txt", "a");
      drain(fd.get(), tree, sink);
    }
    EXPECT_TRUE(sink.paths.empty());
  }
}

TEST(FileWatcherOverflow, IsDeliveredAsAFlagAndLoggedAsAWarning) {
  LogCapture log_lines;
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe2(pipe_ends.data(), O_CLOEXEC), 0);
  // Held open to the end of the test, so the watcher's reader does not meet the end of the pipe;
  // the read end passes to the watcher.
  OwnedFd write_end(pipe_ends[1]);
  Collector collector;
  auto watcher =
      InotifyFileWatcher::reading(OwnedFd(pipe_ends[0]), collector.handler(), quick_options());
  ASSERT_TRUE(watcher.ok());

  // The pipe stands in for the inotify descriptor: the reader gets the same bytes the kernel would
  // send for a full queue.
  const std::string record = encode_notify_event({-1, IN_Q_OVERFLOW, ""});
  ASSERT_EQ(::write(write_end.get(), record.data(), record.size()),
            static_cast<ssize_t>(record.size()));

  ASSERT_TRUE(collector.wait_until([](const auto& d) { return !d.empty(); }));
  const auto deliveries = collector.deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_TRUE(deliveries[0].overflow);
  EXPECT_TRUE(deliveries[0].paths.empty());
  EXPECT_TRUE(deliveries[0].errors.empty());
  const auto lines = log_lines.lines();
  // A single line, so one overflow is logged once and nothing else is logged by then.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" WARN vellumox_sync::platform::file_watcher: "), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace vx::file_watcher
