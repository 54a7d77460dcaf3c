/*
 * Runs the client as a child process and lets a test talk to it through pipes. The constructor
 * prepares the environment, spawns the child and starts a reader thread, which splits standard
 * output into lines_ under mutex_ and signals printed_. The waiting calls search those lines from
 * cursor_ onwards and move it past each match, so a test must wait for lines in the order they are
 * printed. Free helpers at the end poll conditions and read log text.
 */
#include "e2e/client_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "support/child_process.h"

namespace vx::testing {
namespace {

// Appends its first argument to opened.txt one level above the script's own folder, which is where
// opened() reads it.
constexpr const char* kFakeOpener =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened.txt\"\n";

// The execute permission is needed for a PATH lookup to run the script.
std::filesystem::path install_fake_opener(const std::filesystem::path& root) {
  const auto bin = root / "bin";
  write_file(bin / "xdg-open", kFakeOpener);
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  return bin;
}

// "{stem}-{n}{extension}" in `dir` for the first n that does not exist yet.
std::filesystem::path unused_path(const std::filesystem::path& dir, const std::string& stem,
                                  const std::string& extension) {
  // Lets several clients of one user keep separate error files: client-1.err, then client-2.err
  // once the first exists.
  for (int n = 1;; ++n) {
    auto path = dir / (stem + "-" + std::to_string(n) + extension);
    if (!std::filesystem::exists(path)) {
      return path;
    }
  }
}

}  // namespace

ClientProcess::ClientProcess(const TestUser& user, ClientOptions options)
    : root_(user.root), errors_path_(unused_path(user.root, "client", ".err")) {
  const auto bin = install_fake_opener(root_);
  const char* path = std::getenv("PATH");
  // The child inherits this process's environment as it is while it starts.
  ScopedUser as_user(user);
  ScopedEnv opener("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  ScopedEnv tray("VELLUMOX_TRAY",
                 options.terminal_tray ? std::optional<std::string>("terminal") : std::nullopt);
  std::vector<std::string> argv = {options.binary.empty() ? std::string(VX_CLIENT_BINARY)
                                                          : options.binary.string()};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  ChildProcess child = spawn_child(argv, errors_path_);
  pid_ = child.pid;
  stdin_fd_ = child.stdin_fd;
  // Started last, when the members it uses are ready. The thread takes over the stdout descriptor
  // and closes it itself.
  reader_ = std::thread([this, fd = child.stdout_fd] { read_output(fd); });
}

// The kill has to come before the join: the reader only finishes when its read ends, which a
// running client would hold up. A child already reaped by wait_exit is skipped, as its pid may
// belong to another process by then.
ClientProcess::~ClientProcess() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
  }
  reader_.join();
}

void ClientProcess::type(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  ASSERT_EQ(::write(stdin_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void ClientProcess::read_output(int fd) {
  // Keeps an unfinished line between reads: "Sync" followed by "ing\n" becomes the single line
  // "Syncing". Text without a closing line break does not reach lines_.
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    std::lock_guard lock(mutex_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        lines_.push_back(std::exchange(pending, {}));
      } else {
        pending.push_back(buffer[i]);
      }
    }
    printed_.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // Wakes waiters at once when no more output can come, instead of leaving them to run into their
  // limit.
  output_ended_ = true;
  printed_.notify_all();
}

std::optional<std::size_t> ClientProcess::find_after(std::string_view text, bool prefix) const {
  for (std::size_t i = cursor_; i < lines_.size(); ++i) {
    if (prefix ? lines_[i].starts_with(text) : lines_[i] == text) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ClientProcess::wait_line(std::string_view text, bool prefix,
                                                    std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<std::size_t> found;
  // The search runs before output_ended_ is looked at, so a line printed just before the client
  // exits still counts. The outcome is read from found, not from the return value.
  printed_.wait_for(lock, limit, [&] {
    found = find_after(text, prefix);
    return found.has_value() || output_ended_;
  });
  if (!found) {
    std::ostringstream all;
    for (const auto& line : lines_) {
      all << line << "\n";
    }
    ADD_FAILURE() << "the client did not print \"" << text << "\"; it printed:\n" << all.str();
    return std::nullopt;
  }
  cursor_ = *found + 1;
  return lines_[*found];
}

std::optional<std::string> ClientProcess::wait_for_prefix(std::string_view prefix,
                                                          std::chrono::seconds limit) {
  return wait_line(prefix, true, limit);
}

bool ClientProcess::wait_for(std::string_view line, std::chrono::seconds limit) {
  return wait_line(line, false, limit).has_value();
}

std::vector<std::string> ClientProcess::printed() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::optional<int> ClientProcess::wait_exit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Set before the status is examined, so the destructor also leaves a child alone that ended
      // by a signal.
      reaped_ = true;
      if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
      }
      ADD_FAILURE() << "the client ended abnormally (status " << status << ")";
      return std::nullopt;
    }
    // The child is not reaped here, so the destructor still kills it.
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the client did not exit";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ClientProcess::errors() const {
  return read_file(errors_path_);
}
std::string ClientProcess::opened() const {
  return read_file(root_ / "opened.txt");
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it is checked at least once and again after
  // the last sleep, even when the limit has passed by then.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(poll);
  }
  return true;
}

std::string log_text(const TestUser& user) {
  return log_text(user.log_dir());
}

std::string log_text(const std::filesystem::path& log_dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty text instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(log_dir, ec)) {
    files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting by path gives oldest first only as long as the file
  // names sort by age.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) {
    text += read_file(file);
  }
  return text;
}

std::string last_line(const std::string& text) {
  const auto end = text.find_last_not_of('\n');
  if (end == std::string::npos) {
    return {};
  }
  const auto start = text.rfind('\n', end);
  // For "a\nbc\n\n" end is 3 and start is 1, giving two characters from index 2: "bc". Without an
  // earlier line break start is npos, and the unsigned end - npos wraps to end + 1, the whole
  // length.
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// getline strips the line break, so tail must not contain one. A last line without a break is
// checked too.
bool has_line_ending(const std::string& text, std::string_view tail) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with(tail)) {
      return true;
    }
  }
  return false;
}

}  // namespace vx::testing
