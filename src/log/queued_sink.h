// A Sink that never waits for the disk: lines go into a bounded queue that one
// writer thread drains into a LineWriter. When the queue is full, the new
// line is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "log/line_writer.h"
#include "log/log.h"

namespace vx::log {

inline constexpr std::size_t kQueueCapacity = 128000;  // lines

class QueuedSink final : public Sink {
 public:
  // Starts the writer thread; throws std::system_error when it cannot start.
  explicit QueuedSink(std::unique_ptr<LineWriter> writer, std::size_t capacity = kQueueCapacity);
  ~QueuedSink() override;  // stop()

  QueuedSink(const QueuedSink&) = delete;
  QueuedSink& operator=(const QueuedSink&) = delete;

  // Queues the line, or drops it when the queue is full or stop() has begun.
  // Safe from any thread.
  void write(std::string line) override;

  // Writes and flushes every queued line, then ends the writer thread.
  // Later writes are dropped. Safe to call more than once.
  void stop();

  // Lines dropped so far.
  std::uint64_t dropped() const;

 private:
  void drain();  // the writer thread

  const std::size_t capacity_;
  std::unique_ptr<LineWriter> writer_;  // used by the writer thread only
  mutable std::mutex mutex_;            // guards the members below
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::uint64_t dropped_ = 0;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace vx::log
