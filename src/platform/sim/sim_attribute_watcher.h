// An attribute watcher driven by the test: it delivers the changes the test
// emits, and lets the test decide when a stopped watch lets go of its
// callback.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/attribute_watcher.h"

namespace vx::platform::sim {

class SimAttributeWatcher final : public AttributeWatcher {
 public:
  void fail_watch(OsError error);
  // When set, a stop request only marks the watch; the callback is released
  // by complete_stop(), as a watch thread would do some time later.
  void defer_stop(bool deferred);
  void complete_stop();

  bool watching() const;
  bool stop_requested() const;
  std::filesystem::path root() const;
  // Delivers `paths` on the calling thread. False iff no watch is running.
  bool emit(std::vector<std::filesystem::path> paths);

  Result<std::unique_ptr<AttributeWatch>, OsError> watch(
      const std::filesystem::path& root, AttributeChangeCallback on_change) override;

 private:
  class Watch;
  void stop(bool requested_by_watch);

  mutable std::mutex mutex_;
  std::optional<OsError> watch_failure_;
  bool deferred_ = false;
  bool stop_requested_ = false;
  std::filesystem::path root_;
  std::shared_ptr<AttributeChangeCallback> callback_;
};

}  // namespace vx::platform::sim
