// Waits on its own thread for the reasons to stop the server: SIGINT,
// SIGTERM, and (optionally) end of standard input, which a parent process
// that dies or closes its end produces.
#pragma once

#include <functional>
#include <thread>

namespace vx::devserver {

class StopWatcher {
 public:
  // REQUIRES: called before any other thread starts, so that SIGINT and
  // SIGTERM stay blocked in every thread and reach only the watcher.
  StopWatcher(bool watch_stdin, std::function<void()> on_stop);
  // Ends the watcher without calling on_stop again.
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

 private:
  void run(bool watch_stdin);

  std::function<void()> on_stop_;
  int signal_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace vx::devserver
