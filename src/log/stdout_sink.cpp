/*
 * Appends the line break before locking, so a single fwrite emits the whole line.
 */
#include "log/stdout_sink.h"

#include <cstdio>

namespace vx::log {

void StdoutSink::write(std::string line) {
  line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vx::log
