/*
 * Passes lines through a QueuedSink to a writer that records them, and checks order, loss and
 * shutdown. The tests and the writer share one State, which outlives the writer and can be
 * inspected once the sink has stopped. Its mutex guards the fields while the sink is running; the
 * plain reads at the end of each test rely on stop, or the guard's destructor, having finished the
 * writer's work.
 */
#include "log/queued_sink.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/log_guard.h"

namespace vx::log {
namespace {

// Records what the writer thread hands over. While held, the first append
// waits, so the queue behind it fills up.
class RecordingWriter final : public LineWriter {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    // Set while append is inside the writer, which tells a test that the first line has left the
    // queue.
    bool holding = false;
    std::vector<std::string> lines;
    int flushes = 0;
  };

  explicit RecordingWriter(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void append(std::string_view line) override {
    std::unique_lock lock(state_->mutex);
    state_->holding = true;
    state_->changed.notify_all();
    // Waiting releases the mutex, so a test can see holding and later clear hold. With hold false
    // the wait returns at once.
    state_->changed.wait(lock, [this] { return !state_->hold; });
    state_->holding = false;
    state_->lines.emplace_back(line);
  }
  void flush() override {
    std::lock_guard lock(state_->mutex);
    ++state_->flushes;
  }

 private:
  std::shared_ptr<State> state_;
};

TEST(QueuedSink, StopWritesEverythingQueuedInOrderThenDropsLaterLines) {
  auto state = std::make_shared<RecordingWriter::State>();
  QueuedSink sink(std::make_unique<RecordingWriter>(state));
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    expected.push_back("line " + std::to_string(i));
    sink.write(expected.back());
  }
  sink.stop();
  sink.write("after stop");

  EXPECT_EQ(state->lines, expected);
  EXPECT_GE(state->flushes, 1);
  // A line written after stop is not silently lost: it counts as dropped.
  EXPECT_EQ(sink.dropped(), 1u);
}

TEST(QueuedSink, KeepsEveryLineOfConcurrentWritersInTheirOwnOrder) {
  auto state = std::make_shared<RecordingWriter::State>();
  QueuedSink sink(std::make_unique<RecordingWriter>(state));
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&sink, t] {
      for (int i = 0; i < kLines; ++i) {
        sink.write(std::to_string(t) + " " + std::to_string(i));
      }
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  sink.stop();

  ASSERT_EQ(state->lines.size(), std::size_t{kThreads * kLines});
  std::vector<int> next(kThreads, 0);
  for (const auto& line : state->lines) {
    // The first character is the thread number, which works only while kThreads is at most 10.
    const int t = line[0] - '0';
    // Lines of different threads may interleave, but each thread's own count must rise by one:
    // after "2 0" the next line starting with 2 has to be "2 1".
    EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(next[t]++));
  }
  EXPECT_EQ(sink.dropped(), 0u);
}

TEST(QueuedSink, DropsNewLinesWhileTheQueueIsFull) {
  auto state = std::make_shared<RecordingWriter::State>();
  // Set before the sink exists, so no other thread can be reading it yet and no lock is needed.
  state->hold = true;
  QueuedSink sink(std::make_unique<RecordingWriter>(state), 3);

  sink.write("taken by the writer");
  {
    std::unique_lock lock(state->mutex);
    // Without this wait the first line might still occupy one of the three places, and "queued 3"
    // would be dropped as well, giving a count of 3 instead of 2.
    state->changed.wait(lock, [&] { return state->holding; });
  }
  for (const char* line : {"queued 1", "queued 2", "queued 3", "dropped 1", "dropped 2"}) {
    sink.write(line);
  }
  EXPECT_EQ(sink.dropped(), 2u);
  {
    std::lock_guard lock(state->mutex);
    // Must come before stop, which writes out the queue and would otherwise wait for a writer that
    // is still held.
    state->hold = false;
  }
  state->changed.notify_all();
  sink.stop();

  EXPECT_EQ(state->lines,
            (std::vector<std::string>{"taken by the writer", "queued 1", "queued 2", "queued 3"}));
}

TEST(LogGuard, FlushesOnlyFilteredRecordsAndUninstallsItsSink) {
  auto state = std::make_shared<RecordingWriter::State>();
  auto sink = std::make_shared<QueuedSink>(std::make_unique<RecordingWriter>(state));
  ASSERT_TRUE(install(sink));
  {
    // The end of this scope is the step under test: afterwards both lines must have been written
    // without an explicit stop.
    LogGuard guard(sink);
    info(kApp, "kept {}", 1);
    debug(kApp, "never written");
    write(Level::Trace, "vellumox_sync::sync", "never written");
    warn("vellumox_sync::tray", "kept {}", 2);
  }
  ASSERT_EQ(state->lines.size(), 2u);
  EXPECT_TRUE(state->lines[0].ends_with(" INFO vellumox_sync: kept 1")) << state->lines[0];
  EXPECT_TRUE(state->lines[1].ends_with(" WARN vellumox_sync::tray: kept 2")) << state->lines[1];

  info(kApp, "after the guard");
  EXPECT_EQ(state->lines.size(), 2u);
  auto next = std::make_shared<QueuedSink>(std::make_unique<RecordingWriter>(state));
  // A second sink can be installed only if the guard freed the place of the first. The uninstall
  // below keeps it from leaking into later tests.
  EXPECT_TRUE(install(next));
  uninstall();
}

}  // namespace
}  // namespace vx::log
