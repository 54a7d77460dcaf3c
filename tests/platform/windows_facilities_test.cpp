// The Windows facilities against the real system (under Wine in the test
// run): what each promises its callers.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/drive_letters.h"
#include "platform/file_metadata.h"
#include "platform/file_watcher.h"
#include "platform/folder_walk.h"
#include "platform/launcher.h"
#include "platform/subst.h"
#include "platform/tree_folder.h"
#include "platform/windows/child_process.h"
#include "support/temp_folder.h"
#include "support/under_wine.h"
#include "tray/icon_image.h"

namespace vx::platform {
namespace {

using vx::testing::TempFolder;
namespace fs = std::filesystem;

// Binary mode keeps newlines from being translated, so the size on disk equals the bytes given.
// The stream closes on return, so callers can read the metadata at once.
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gets the metadata of the same files by two routes, from the folder walk and from a read by path,
// and requires them to agree, so values from one can be compared with values from the other.
TEST(WindowsFileMetadata, ReadsSizeTimeAndIdentityAsTheWalkDoes) {
  TempFolder dir;
  fs::create_directories(dir.path() / L"sub" / L"deeper");
  write_file(dir.path() / L"a.txt", "hello");
  // 70000 bytes do not fit in 16 bits, and the name mixes an accented letter, a space and a
  // Chinese character.
  write_file(dir.path() / L"sub" / L"\u00fcber \u6587.bin", std::string(70000, 'x'));
  write_file(dir.path() / L"sub" / L"deeper" / L"empty", "");

  std::map<fs::path, FileMetadata> walked;
  walk_regular_files(dir.path(), [&](const WalkedFile& file, const auto& metadata) {
    // A failed ASSERT inside the lambda returns from the lambda only. The file then stays out of
    // the map, and the count below stops the test.
    ASSERT_TRUE(metadata.ok()) << file.path().string();
    walked[file.path()] = *metadata;
  });
  // Four entries lie below the root besides "a.txt", folders included: the walk must report the
  // three files and neither "sub" nor "deeper".
  ASSERT_EQ(walked.size(), 3u);
  const std::map<fs::path, std::int64_t> sizes{
      {dir.path() / L"a.txt", 5},
      {dir.path() / L"sub" / L"\u00fcber \u6587.bin", 70000},
      {dir.path() / L"sub" / L"deeper" / L"empty", 0}};
  for (const auto& [path, size] : sizes) {
    // Checked first because operator[] would insert an empty record for a path the walk did not
    // report.
    ASSERT_TRUE(walked.contains(path)) << path.string();
    auto read = read_file_metadata(path);
    ASSERT_TRUE(read.ok()) << path.string();
    EXPECT_EQ(read->size, size);
    EXPECT_EQ(walked[path].size, size);
    EXPECT_EQ(walked[path].mtime_ns, read->mtime_ns);
    EXPECT_EQ(walked[path].inode, read->inode);
    // Two identities that were never filled in would both be zero and pass the comparison above.
    EXPECT_NE(read->inode, 0u);
    // Counted from 1970, this number falls in September 2020, so a file written just now must be
    // later; a time left at zero fails.
    EXPECT_GT(read->mtime_seconds, 1'600'000'000);
  }
  EXPECT_NE(walked[dir.path() / L"a.txt"].inode,
            walked[dir.path() / L"sub" / L"deeper" / L"empty"].inode);

  auto folder = read_file_metadata(dir.path() / L"sub");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), std::errc::is_a_directory);
  auto missing = read_file_metadata(dir.path() / L"missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST(WindowsFolderWalk, StopsWhenAskedAndSkipsAMissingRoot) {
  TempFolder dir;
  for (int i = 0; i < 5; ++i) {
    write_file(dir.path() / ("f" + std::to_string(i)), "x");
  }
  int visited = 0;
  // The last argument is asked whether to stop. An exact count of 2 out of 5 files means the
  // answer takes effect before a third file is visited.
  walk_regular_files(
      dir.path(), [&](const WalkedFile&, const auto&) { ++visited; }, [&] { return visited == 2; });
  EXPECT_EQ(visited, 2);
  // A missing root must produce no callback at all, not one that carries an error, so the count
  // stays at 2.
  walk_regular_files(dir.path() / "missing", [&](const WalkedFile&, const auto&) { ++visited; });
  EXPECT_EQ(visited, 2);
}

TEST(WindowsTreeFolder, WritesMovesAndRemovesInsideTheTree) {
  TempFolder dir;
  // The folder is named by its components below the root, and the final true lets missing ones be
  // created. The later calls that pass false fail instead when a component is missing.
  auto folder = TreeFolder::open(dir.path(), {L"a", L"b\u00e9"}, true);
  ASSERT_TRUE(folder.ok()) << folder.error().message();
  ASSERT_TRUE(fs::is_directory(dir.path() / L"a" / L"b\u00e9"));

  auto file = folder->create_file(L"f\u00fc.txt");
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_TRUE(file->write("hello").ok());
  // Closing returns the metadata of the finished file. It must match a separate read by path, or a
  // caller that stored it would later see a change that never happened.
  auto written = file->close();
  ASSERT_TRUE(written.ok());
  const auto path = dir.path() / L"a" / L"b\u00e9" / L"f\u00fc.txt";
  auto read = read_file_metadata(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(written->size, 5);
  EXPECT_EQ(written->inode, read->inode);
  EXPECT_EQ(written->mtime_ns, read->mtime_ns);

  const struct {
    const wchar_t* name;
    EntryKind kind;
  } entries[] = {{L"f\u00fc.txt", EntryKind::File}, {L"missing", EntryKind::Missing}};
  for (const auto& e : entries) {
    // A missing name is an answer, not a failure: the result is ok and its kind says Missing.
    auto info = folder->entry(e.name);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->kind, e.kind);
  }
  auto parent = TreeFolder::open(dir.path(), {L"a"}, false);
  ASSERT_TRUE(parent.ok());
  EXPECT_EQ(parent->entry(L"b\u00e9")->kind, EntryKind::Folder);

  // A file already there is replaced by create_file; a folder is not.
  write_file(dir.path() / L"a" / "other.txt", "other");
  EXPECT_FALSE(parent->create_file(L"b\u00e9").ok());
  // With Keep the refused move must leave its source in place, since the next step moves the same
  // "other.txt" with Replace.
  EXPECT_EQ(parent->move(L"other.txt", *folder, L"f\u00fc.txt", ExistingTarget::Keep).error(),
            std::errc::file_exists);
  ASSERT_TRUE(parent->move(L"other.txt", *folder, L"f\u00fc.txt", ExistingTarget::Replace).ok());
  EXPECT_EQ(fs::file_size(path), 5u);

  ASSERT_TRUE(folder->remove_file(L"f\u00fc.txt").ok());
  EXPECT_FALSE(fs::exists(path));
  // Removing a file must not take a folder of that name, and the error says which of the two was
  // found.
  EXPECT_EQ(parent->remove_file(L"b\u00e9").error(), std::errc::is_a_directory);

  EXPECT_EQ(TreeFolder::open(dir.path(), {L"nothing"}, false).error(),
            std::errc::no_such_file_or_directory);
  write_file(dir.path() / "plain", "");
  // A component that exists but is a file gives a different error from one that is missing, so
  // callers can tell the cases apart.
  EXPECT_EQ(TreeFolder::open(dir.path(), {L"plain"}, false).error(), std::errc::not_a_directory);
}

// Wine names an open folder by the path it was opened with, so this holds on
// Windows only.
TEST(WindowsTreeFolder, AFolderRenamedWhileOpenIsStillTheOneMeant) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine does not follow a folder renamed through another handle";
  }
  TempFolder dir;
  auto folder = TreeFolder::open(dir.path(), {L"before"}, true);
  ASSERT_TRUE(folder.ok());
  // The folder object stays open across the rename. The new file must land in "after", which shows
  // that creation goes through the open folder and does not look up its old path again.
  fs::rename(dir.path() / L"before", dir.path() / L"after");
  auto file = folder->create_file(L"new.txt");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->close().ok());
  EXPECT_TRUE(fs::exists(dir.path() / L"after" / L"new.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / L"before"));
}

// The folder of this test program, where its helper programs are built.
fs::path program_folder() {
  wchar_t name[MAX_PATH];
  // The returned length excludes the terminator, so the string is built from exactly that many
  // characters.
  const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
  return fs::path(std::wstring(name, length)).parent_path();
}

TEST(WindowsChildProcess, ArgumentsArriveVerbatimAndBothStreamsAreCaptured) {
  // Each entry strains the quoting of a Windows command line. The path with a space needs quotes,
  // so its last backslash must be doubled or it would escape the closing quote. Two backslashes
  // before a quote must be sent as five, four for the pair and one for the quote.
  const std::vector<std::string> arguments = {"plain",
                                              "with space",
                                              "",
                                              "a\"quote",
                                              "trailing\\",
                                              "two\\\\\"quoted",
                                              "C:\\Program Files\\x\\",
                                              "tab\there",
                                              "caf\xC3\xA9 \xE6\x96\x87"};
  const auto ran = windows::run_captured(program_folder() / "print_arguments.exe", arguments);
  ASSERT_TRUE(ran.ok()) << ran.error();
  std::string expected;
  for (const auto& argument : arguments) {
    // The brackets make the edges visible: the empty argument prints as [] and a lost trailing
    // space or backslash would show.
    expected += "[" + argument + "]\n";
  }
  EXPECT_EQ(ran->standard_output, expected);
  EXPECT_EQ(ran->standard_error, "done\n");
  // The program ran, so the result is ok, yet success is false because the helper exits with its
  // argument count. Nine arguments give "exit code: 9".
  EXPECT_FALSE(ran->success);
  EXPECT_EQ(ran->status_text, "exit code: " + std::to_string(arguments.size()));
}

TEST(WindowsChildProcess, AMissingProgramDoesNotStartAndSystemProgramsComeFromSystem32) {
  TempFolder dir;
  // A program that cannot start gives an error instead of a result with a failing status, so
  // callers can tell it from one that ran and failed.
  EXPECT_FALSE(windows::run_captured(dir.path() / "missing.exe", {}).ok());
  const fs::path subst = windows::system_program(L"subst.exe");
  EXPECT_TRUE(subst.is_absolute()) << testing::utf8_of(subst);
  EXPECT_EQ(subst.parent_path().filename(), fs::path(L"system32"));
  // Listing the mappings changes nothing. (Wine's subst.exe is a stub that
  // maps nothing; mapping a letter is shown over the simulated subst.)
  const auto listed = make_system_subst_runner()->run({});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->success) << listed->status_text;
}

TEST(WindowsDriveLetters, SeeTheSystemDriveAndNameFilesAsTheSystemDoes) {
  const auto letters = make_system_drive_letters();
  // Bit 0 of the mask is drive A, so C is bit 2, the value 4.
  EXPECT_NE(letters->logical_drive_mask() & (1u << ('C' - 'A')), 0u);
  EXPECT_TRUE(letters->drive_root_exists('C'));
  char unused = 0;
  // Searches from Y down to D for a letter whose bit is clear and stops at the first. If all are
  // taken, the assertion below ends the test, as there is no absent drive to ask about.
  for (char letter = 'Y'; letter >= 'D' && unused == 0; --letter) {
    if ((letters->logical_drive_mask() & (1u << (letter - 'A'))) == 0) {
      unused = letter;
    }
  }
  ASSERT_NE(unused, 0);
  EXPECT_FALSE(letters->drive_root_exists(unused));

  TempFolder dir;
  fs::create_directories(dir.path() / L"sub \u00e9");
  write_file(dir.path() / L"sub \u00e9" / "file.txt", "x");
  // The path goes into the folder, back out through ".." and in again, so the name returned must
  // be the resolved one, in UTF-8.
  const auto named =
      letters->final_path_name(dir.path() / L"sub \u00e9" / ".." / L"sub \u00e9" / "file.txt");
  ASSERT_TRUE(named.ok()) << named.error().message;
  // Only the end is compared, so the test does not depend on how the system spells the temporary
  // folder above it.
  EXPECT_TRUE(named->ends_with("\\sub \xC3\xA9\\file.txt")) << *named;
  EXPECT_EQ(named->find(".."), std::string::npos) << *named;
  EXPECT_FALSE(letters->final_path_name(dir.path() / "missing").ok());
}

TEST(WindowsLauncher, RefusesWhatIsNeitherAPathNorAWebAddress) {
  const auto launcher = make_desktop_launcher();
  // Covers an empty target, one that looks like an option, schemes other than web addresses, and a
  // byte that cannot occur in UTF-8. A target wrongly accepted would really be opened on the
  // desktop that runs the test.
  for (const std::string_view target :
       {"", "-option", "mailto:someone@example.com", "ms-settings:privacy", "file:///C:/x",
        "javascript:alert(1)", "bad \xFF utf8"}) {
    EXPECT_FALSE(launcher->open(target).ok()) << target;
  }
}

TEST(WindowsIconImage, TheEmbeddedIconDecodesToRgba) {
  auto image = tray::decode_png(tray::embedded_icon_png());
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 512u);
  EXPECT_EQ(image->height, 512u);
  // Four bytes for each pixel with no padding between rows: 512 x 512 x 4 is 1,048,576.
  EXPECT_EQ(image->rgba.size(), 512u * 512u * 4u);
  // Three bytes are shorter than the eight-byte PNG signature, so decoding must fail cleanly on
  // truncated input.
  const std::uint8_t not_png[] = {1, 2, 3};
  EXPECT_FALSE(tray::decode_png(not_png).ok());
}

// Collects deliveries; waits for a path to arrive.
class Deliveries {
 public:
  // The returned function keeps a pointer to this object, so the object must outlive the watcher
  // that calls it. The lock is needed because deliveries come in while the test's thread waits.
  FileWatchHandler handler() {
    return [this](FileWatchDelivery delivery, std::stop_token) {
      std::lock_guard lock(mutex_);
      for (auto& path : delivery.paths) {
        paths_.insert(path);
      }
      // The flags only ever turn on, so a later ordinary delivery cannot hide an overflow that
      // came before the test looked.
      overflow_ = overflow_ || delivery.overflow;
      root_lost_ = root_lost_ || delivery.root_lost;
      changed_.notify_all();
    };
  }
  // The condition is tested before the first wait, so a path that arrived earlier returns at once.
  // If nothing comes within 20 seconds the result is false.
  bool wait_for(const fs::path& path) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return paths_.contains(path); });
  }
  bool wait_for_root_lost() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return root_lost_; });
  }
  // Paths pile up over a test, so one seen before would satisfy the next wait for it immediately.
  // Clearing the set makes that wait demand a new delivery.
  void forget_paths() {
    std::lock_guard lock(mutex_);
    paths_.clear();
  }
  bool wait_for_overflow() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return overflow_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<fs::path> paths_;
  bool overflow_ = false;
  bool root_lost_ = false;
};

// Short periods keep the tests quick; the waits above allow far more time than these settings
// need.
FileWatcherOptions quick() {
  FileWatcherOptions options;
  options.quiet_period = std::chrono::milliseconds(50);
  options.check_interval = std::chrono::milliseconds(20);
  return options;
}

// A watcher over a fresh folder, "root", that collects what it delivers.
class WatchedRoot : public ::testing::Test {
 protected:
  // The root must exist before it is watched, since watching a missing folder fails. GoogleTest
  // skips the test body if an assertion here fails.
  void SetUp() override {
    fs::create_directories(root);
    auto made = create_file_watcher(deliveries.handler(), quick());
    ASSERT_TRUE(made.ok()) << made.error();
    watcher = std::move(made).value();
    ASSERT_TRUE(watcher->watch_recursive(root).ok());
  }

  // The order of these members matters. "root" is built from "dir", and since destruction runs in
  // reverse, the watcher goes before the deliveries its handler writes to and before the folder it
  // watches.
  TempFolder dir;
  const fs::path root = dir.path() / "root";
  Deliveries deliveries;
  std::unique_ptr<FileWatcher> watcher;  // destroyed first
};

TEST_F(WatchedRoot, DeliversCreateWriteRenameAndDelete) {
  write_file(root / L"n\u00e9w.txt", "1");
  EXPECT_TRUE(deliveries.wait_for(root / L"n\u00e9w.txt"));
  fs::rename(root / L"n\u00e9w.txt", root / "renamed.txt");
  EXPECT_TRUE(deliveries.wait_for(root / "renamed.txt"));
  fs::remove(root / "renamed.txt");
  // Written after the removal, this file shows that deliveries continue once a watched file has
  // gone.
  write_file(root / "later.txt", "y");
  EXPECT_TRUE(deliveries.wait_for(root / "later.txt"));
}

TEST_F(WatchedRoot, DeliversTheOldNamesOfWhatMovesOut) {
  TempFolder outside;
  write_file(root / "leaving.txt", "x");
  fs::create_directories(root / "folder");
  write_file(root / "folder" / "in.txt", "y");
  // The creations must have arrived before the paths are forgotten; otherwise a late one could
  // pass for the delivery of the move.
  ASSERT_TRUE(deliveries.wait_for(root / "folder" / "in.txt"));
  ASSERT_TRUE(deliveries.wait_for(root / "leaving.txt"));
  deliveries.forget_paths();

  fs::rename(root / "leaving.txt", outside.path() / "left.txt");
  fs::rename(root / "folder", outside.path() / "folder");
  EXPECT_TRUE(deliveries.wait_for(root / "leaving.txt"));
  // For the folder only its own old name is awaited, not the file inside it, which moved along
  // with it.
  EXPECT_TRUE(deliveries.wait_for(root / "folder"));
}

// More notifications than the system holds between two reads arrive as the
// overflow flag (the engine then scans everything), and the watch goes on.
TEST(WindowsFileWatcher, ABurstBeyondTheBufferIsAnOverflowAndTheWatchGoesOn) {
  TempFolder dir;
  Deliveries deliveries;
  auto options = quick();
  options.notification_buffer_bytes = 128;  // less than one record of the burst's names
  auto watcher = create_file_watcher(deliveries.handler(), options);
  ASSERT_TRUE(watcher.ok()) << watcher.error();
  ASSERT_TRUE((*watcher)->watch_recursive(dir.path()).ok());

  // A notification record holds a 12-byte header and the name in UTF-16. A name of 101 characters
  // takes 202 bytes, so the record needs 214 and cannot fit in 128, while "after.txt" needs only
  // 30.
  const std::string long_name(100, 'x');
  for (int i = 0; i < 20; ++i) {
    write_file(dir.path() / (long_name + std::to_string(i)), "");
  }
  // The overflow must be seen before the next file is written, or that file's own record might be
  // lost in the same overflow and its path never delivered.
  EXPECT_TRUE(deliveries.wait_for_overflow());
  write_file(dir.path() / "after.txt", "");
  EXPECT_TRUE(deliveries.wait_for(dir.path() / "after.txt"));
}

TEST_F(WatchedRoot, DeliversTheFilesOfAFolderMovedIn) {
  TempFolder outside;
  // A folder filled elsewhere and moved in: its files are delivered too.
  fs::create_directories(outside.path() / "full" / "inner");
  write_file(outside.path() / "full" / "inner" / "already.txt", "x");
  // The system reports a moved-in folder as one new name and says nothing of its contents, so the
  // watcher has to list the files itself for "already.txt" to arrive.
  fs::rename(outside.path() / "full", root / "full");
  EXPECT_TRUE(deliveries.wait_for(root / "full"));
  EXPECT_TRUE(deliveries.wait_for(root / "full" / "inner" / "already.txt"));

  // A file written after the move shows that the new folder is covered by the watch, not just
  // listed once.
  write_file(root / "full" / "later.txt", "y");
  EXPECT_TRUE(deliveries.wait_for(root / "full" / "later.txt"));
}

TEST(WindowsFileWatcher, AMissingFolderFailsAndStoppingWakesAWaitingHandler) {
  TempFolder dir;
  std::mutex mutex;
  std::condition_variable called;
  bool waiting = false;
  // The handler uses the locals above by reference, so they are declared before the watcher and
  // outlive it. It leaves its loop only on a stop request, which keeps it running until the
  // watcher is destroyed.
  auto watcher = create_file_watcher(
      [&](FileWatchDelivery, std::stop_token stopping) {
        {
          std::lock_guard lock(mutex);
          waiting = true;
        }
        called.notify_all();
        // Polled: a condition_variable_any waiting on the token can hang at
        // the stop with MinGW's libstdc++.
        while (!stopping.stop_requested()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      },
      quick());
  ASSERT_TRUE(watcher.ok());
  // A failed watch must leave the watcher usable: the next line watches an existing folder with
  // the same object.
  EXPECT_FALSE((*watcher)->watch_recursive(dir.path() / "missing").ok());
  ASSERT_TRUE((*watcher)->watch_recursive(dir.path()).ok());
  write_file(dir.path() / "a", "1");
  {
    // Waits until the handler has been entered, so that the reset below meets a running handler
    // and not an idle watcher.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(20), [&] { return waiting; }));
  }
  watcher->reset();  // returns only once the handler has seen the stop
}

}  // namespace
}  // namespace vx::platform
