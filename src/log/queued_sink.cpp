/*
 * Callers append to queue_ under the mutex, and drain takes the whole queue in one swap and writes
 * it unlocked, so callers don't wait for file output. Lines already swapped out no longer count
 * towards capacity_.
 */
#include "log/queued_sink.h"

namespace vx::log {

QueuedSink::QueuedSink(std::unique_ptr<LineWriter> writer, std::size_t capacity)
    : capacity_(capacity), writer_(std::move(writer)), thread_([this] { drain(); }) {}

QueuedSink::~QueuedSink() {
  stop();
}

void QueuedSink::write(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= capacity_) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

void QueuedSink::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::uint64_t QueuedSink::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void QueuedSink::drain() {
  std::deque<std::string> batch;
  for (;;) {
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      batch.swap(queue_);
      // Read under the same lock as the swap: write refuses lines once stopping_ is set, so this
      // batch holds the final ones.
      last = stopping_;
    }
    for (const auto& line : batch) {
      writer_->append(line);
    }
    batch.clear();
    writer_->flush();
    if (last) {
      return;
    }
  }
}

}  // namespace vx::log
