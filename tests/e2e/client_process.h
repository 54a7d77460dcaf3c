// The real vellumox-sync binary, started as a throw-away user with the
// terminal tray: the test types menu labels on its standard input and
// reads the menu's changes from its standard output, line by line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/test_user.h"

namespace vx::testing {

struct ClientOptions {
  std::vector<std::string> args;
  bool terminal_tray = true;     // else the desktop tray (VELLUMOX_TRAY unset)
  std::filesystem::path binary;  // empty: the client of this build
};

class ClientProcess {
 public:
  // Starts the client in `user`'s home and XDG folders, with a stand-in
  // xdg-open that records what it is asked to open (opened_log()).
  explicit ClientProcess(const TestUser& user, ClientOptions options = {});
  // Kills the client if it still runs.
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  int pid() const { return pid_; }

  // Writes `line` and a line break to the client's standard input.
  void type(std::string_view line);

  // Waits (bounded) until the client prints exactly `line` after the line
  // the previous wait found; adds a test failure and returns false if not.
  bool wait_for(std::string_view line, std::chrono::seconds limit = std::chrono::seconds(90));
  // As wait_for, for the first later line starting with `prefix`; that line.
  std::optional<std::string> wait_for_prefix(std::string_view prefix,
                                             std::chrono::seconds limit = std::chrono::seconds(90));

  std::vector<std::string> printed() const;

  // The exit status once the client has exited; nothing if it did not exit
  // normally within `limit` (a test failure is added).
  std::optional<int> wait_exit(std::chrono::seconds limit = std::chrono::seconds(90));

  // What it wrote to standard error so far.
  std::string errors() const;
  // Everything the stand-in xdg-open was given, one line each.
  std::string opened() const;

 private:
  std::optional<std::string> wait_line(std::string_view text, bool prefix,
                                       std::chrono::seconds limit);
  // REQUIRES: mutex_ held.
  std::optional<std::size_t> find_after(std::string_view text, bool prefix) const;
  void read_output(int fd);

  std::filesystem::path root_;
  std::filesystem::path errors_path_;
  int pid_ = -1;
  int stdin_fd_ = -1;
  bool reaped_ = false;
  mutable std::mutex mutex_;
  std::condition_variable printed_;
  std::vector<std::string> lines_;
  bool output_ended_ = false;
  std::size_t cursor_ = 0;  // lines before this one were matched already
  std::thread reader_;
};

// Polls `done` every `poll` until it holds; false after `limit`.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll = std::chrono::milliseconds(20));

// Every log file of `user` (or in `log_dir`), oldest first, as one text.
std::string log_text(const TestUser& user);
std::string log_text(const std::filesystem::path& log_dir);
std::string last_line(const std::string& text);
// Iff `text` has a line ending in `tail`.
bool has_line_ending(const std::string& text, std::string_view tail);

}  // namespace vx::testing
