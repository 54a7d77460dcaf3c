// Collects the process logger's lines for the length of a test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"

namespace vx::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();

  std::vector<std::string> lines() const;
  // Lines containing `text`.
  std::vector<std::string> matching(const std::string& text) const;

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace vx::testing
