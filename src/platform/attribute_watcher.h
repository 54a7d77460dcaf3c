// Reports attribute changes (such as pinning) anywhere below a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// Full paths of the entries whose attributes changed, in the order seen.
using AttributeChangeCallback = std::function<void(std::vector<std::filesystem::path>)>;

// One running watch. Its thread owns a copy of the callback.
class AttributeWatch {
 public:
  // Stops the watch if still running; does not wait for its thread.
  virtual ~AttributeWatch() = default;

  // Asks the watch's thread to stop; returns at once. After the thread has
  // stopped, it has released its copy of the callback and calls no more.
  virtual void request_stop() = 0;
};

// Safe to use from any thread.
class AttributeWatcher {
 public:
  virtual ~AttributeWatcher() = default;

  // Starts a thread that calls `on_change` for attribute changes below
  // `root` (the whole tree) until it is asked to stop.
  [[nodiscard]] virtual Result<std::unique_ptr<AttributeWatch>, OsError> watch(
      const std::filesystem::path& root, AttributeChangeCallback on_change) = 0;
};

// The system's watcher (Linux: none; watching fails).
std::shared_ptr<AttributeWatcher> make_system_attribute_watcher();

}  // namespace vx::platform
