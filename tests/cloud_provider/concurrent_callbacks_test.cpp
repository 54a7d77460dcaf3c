/*
 * Raises fetches, deletes and renames from several threads at once against one shared fixture and
 * checks that no file's result ends up with another. The main thread prepares files and rows
 * before any worker starts. The workers then record their findings in separate slots. Expectations
 * on shared state run after the join, when nothing else touches the store or the fake service.
 */
#include <thread>

#include "cloud_provider/callback_fixture.h"

namespace vx::cloud_provider {
namespace {

class ConcurrentCallbacksTest : public testing::CallbackTest {};

// Platform threads call at once; each file's answers and rows stay its own.
TEST_F(ConcurrentCallbacksTest, CallbacksOfDifferentFilesRunSideBySide) {
  constexpr int kThreads = 4;
  constexpr int kFilesPerThread = 10;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFilesPerThread; ++i) {
      const auto name = "t" + std::to_string(t) + "/f" + std::to_string(i);
      // Sizes differ for each file, so a mixed-up answer shows by length alone: thread 2, file 3
      // gets 70000 + 200 + 3 = 70203 bytes.
      testing::write_file(sync_folder / name, testing::patterned(70000 + t * 100 + i));
      row(name + ".gone", "id-" + name);
      row(name + ".old", std::nullopt);
    }
  }
  std::vector<std::thread> threads;
  // One slot per thread, sized up front, so the workers count without a lock.
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the worker
    // runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFilesPerThread; ++i) {
        const auto name = "t" + std::to_string(t) + "/f" + std::to_string(i);
        const auto size = 70000 + t * 100 + i;
        auto ticket = cloud_files.raise_fetch_data(request(sync_folder / name), {0, size});
        mismatches[t] += ticket->transferred_bytes() != testing::patterned(size);
        cloud_files.raise_delete(request(sync_folder / (name + ".gone")), {});
        cloud_files.raise_rename(request(sync_folder / (name + ".old")),
                                 {.target_path = sync_folder / (name + ".new")});
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
  // Only the deletes reach the service: the fetches are served from disk and the renames make no
  // call, which leaves 4 * 10 = 40.
  EXPECT_EQ(remote->calls.size(), static_cast<std::size_t>(kThreads * kFilesPerThread));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFilesPerThread; ++i) {
      const auto name = "t" + std::to_string(t) + "/f" + std::to_string(i);
      EXPECT_FALSE(stored(name + ".gone").has_value());
      EXPECT_FALSE(stored(name + ".old").has_value());
      EXPECT_TRUE(stored(name + ".new").has_value());
    }
  }
}

}  // namespace
}  // namespace vx::cloud_provider
