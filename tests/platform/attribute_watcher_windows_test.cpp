// The pin watcher against the system: attribute changes below the folder
// reach the callback, and a stopped watch lets go of it.
#include "platform/windows/attribute_watcher_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/temp_folder.h"

namespace vx::platform::windows {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::filesystem::path> paths;
};

TEST(AttributeWatcherWindows, ReportsAttributeChangesAndReleasesTheCallbackWhenStopped) {
  testing::TempFolder folder;
  testing::write_file(folder.path() / "pinned.txt", "x");
  auto seen = std::make_shared<Seen>();
  auto watcher = make_directory_attribute_watcher();

  auto watch = watcher->watch(folder.path(), [seen](std::vector<std::filesystem::path> paths) {
    std::lock_guard lock(seen->mutex);
    seen->paths.insert(seen->paths.end(), paths.begin(), paths.end());
    seen->changed.notify_all();
  });
  ASSERT_TRUE(watch.ok()) << watch.error().display();
  // Wine keeps no pinned attribute; a hidden file stands for a pin change.
  ASSERT_TRUE(SetFileAttributesW((folder.path() / "pinned.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));

  {
    std::unique_lock lock(seen->mutex);
    ASSERT_TRUE(seen->changed.wait_for(lock, 30s, [&] { return !seen->paths.empty(); }));
    EXPECT_EQ(seen->paths.front(), folder.path() / "pinned.txt");
  }

  (*watch)->request_stop();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (seen.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(seen.use_count(), 1);
}

TEST(AttributeWatcherWindows, AMissingFolderCannotBeWatched) {
  testing::TempFolder folder;
  auto watch = make_directory_attribute_watcher()->watch(folder.path() / "missing", {});
  EXPECT_FALSE(watch.ok());
}

}  // namespace
}  // namespace vx::platform::windows
