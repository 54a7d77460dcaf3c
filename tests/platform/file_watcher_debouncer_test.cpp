/*
 * Drives the debouncer with made-up times, so no test sleeps or depends on the real clock. Changes
 * and overflows are noted with the time they happened, and take_due is then asked what has been
 * quiet for kQuiet by a given time; errors carry no time and come out at the next call. Taking
 * something removes it, so the order of the take_due calls matters.
 */
#include "platform/file_watcher_debouncer.h"

#include <gtest/gtest.h>

#include <set>

namespace vx::file_watcher {
namespace {

using namespace std::chrono_literals;
using Paths = std::set<std::filesystem::path>;

constexpr auto kQuiet = 2000ms;
const TimePoint t0{};

Paths paths_of(const FileWatchDelivery& delivery) {
  return {delivery.paths.begin(), delivery.paths.end()};
}

TEST(Debouncer, DeliversAPathOnlyOnceItHasBeenQuiet) {
  Debouncer debouncer(kQuiet);
  debouncer.note_change("/f/a", t0);
  debouncer.note_change("/f/a", t0 + 1500ms);  // written again: waits anew

  // The second write restarts the wait: 2000 ms is only 500 ms after it, 3499 ms is 1 ms short,
  // and 3500 ms is just enough.
  EXPECT_TRUE(debouncer.take_due(t0 + kQuiet).empty());
  EXPECT_TRUE(debouncer.take_due(t0 + 1500ms + kQuiet - 1ms).empty());
  const auto due = debouncer.take_due(t0 + 1500ms + kQuiet);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].paths, std::vector<std::filesystem::path>{"/f/a"});
  EXPECT_FALSE(due[0].overflow);
  EXPECT_TRUE(debouncer.take_due(t0 + 1h).empty()) << "a delivered path is not repeated";
}

TEST(Debouncer, ABurstBecomesOneDeliveryWithEachPathOnce) {
  Debouncer debouncer(kQuiet);
  for (int round = 0; round < 3; ++round) {
    debouncer.note_change("/f/a", t0 + round * 10ms);
    debouncer.note_change("/f/b", t0 + round * 10ms);
  }
  debouncer.note_change("/f/c", t0 + 40ms);
  debouncer.note_change("/f/late", t0 + 1s);  // still being written at the check

  // The check is at 2040 ms: /f/c has been quiet for exactly 2000 ms but /f/late for only 1040 ms,
  // so it stays pending until 3000 ms.
  const auto due = debouncer.take_due(t0 + 40ms + kQuiet);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(paths_of(due[0]), (Paths{"/f/a", "/f/b", "/f/c"}));
  // The set above would hide a repeated path, so the length of the list is checked as well.
  EXPECT_EQ(due[0].paths.size(), 3u);
  EXPECT_EQ(debouncer.pending_paths(), 1u);
  const auto later = debouncer.take_due(t0 + 1s + kQuiet);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(paths_of(later[0]), (Paths{"/f/late"}));
}

TEST(Debouncer, OverflowIsDeliveredOnceQuietTogetherWithDuePaths) {
  Debouncer debouncer(kQuiet);
  debouncer.note_change("/f/a", t0);
  debouncer.note_overflow(t0 + 100ms);

  // The overflow has a quiet time of its own: noted at 100 ms, it is due at 2100 ms, not with the
  // path at 2000 ms.
  auto due = debouncer.take_due(t0 + kQuiet);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_FALSE(due[0].overflow) << "the overflow is not quiet yet";
  due = debouncer.take_due(t0 + 100ms + kQuiet);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_TRUE(due[0].overflow);
  EXPECT_TRUE(due[0].paths.empty());
  EXPECT_TRUE(debouncer.take_due(t0 + 1h).empty());
}

TEST(Debouncer, ErrorsComeAtOnceAndApartFromChanges) {
  Debouncer debouncer(kQuiet);
  debouncer.note_change("/f/a", t0);
  debouncer.note_error("failed to watch /f/d: denied");

  auto due = debouncer.take_due(t0);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].errors, std::vector<std::string>{"failed to watch /f/d: denied"});
  EXPECT_TRUE(due[0].paths.empty());

  debouncer.note_error("again");
  // The path is now due as well, yet the error keeps a delivery to itself, placed before the one
  // with the paths.
  due = debouncer.take_due(t0 + kQuiet);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].errors.size(), 1u);
  EXPECT_TRUE(due[0].paths.empty());
  EXPECT_TRUE(due[1].errors.empty());
  EXPECT_EQ(paths_of(due[1]), (Paths{"/f/a"}));
}

}  // namespace
}  // namespace vx::file_watcher
