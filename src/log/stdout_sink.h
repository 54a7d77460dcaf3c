// The sink used when no log directory is available: each line goes straight
// to standard output, written on the caller's thread.
#pragma once

#include <mutex>

#include "log/log.h"

namespace vx::log {

class StdoutSink final : public Sink {
 public:
  void write(std::string line) override;

 private:
  std::mutex mutex_;  // keeps lines of different threads apart
};

}  // namespace vx::log
