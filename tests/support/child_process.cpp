/*
 * Runs a program with its stdin and stdout on pipes, waits for its first line of output and later
 * ends it. The ChildProcess from spawn_child holds the pid and the parent's two pipe ends, which
 * belong to the caller until stop_child releases them. Values of -1 mean that nothing is held, so
 * stop_child can be repeated on the same object.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "support/devserver.h"

extern char** environ;

namespace vx::testing {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

[[noreturn]] void fail(const std::string& what, int error) {
  throw DevServerError(what + ": " + std::strerror(error));
}

}  // namespace

ChildProcess spawn_child(const std::vector<std::string>& argv,
                         const std::filesystem::path& stderr_path) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps these descriptors out of every spawned program; the dup2 copies on 0 and 1 do
  // not carry the flag. A stray copy of the write end would keep the child from seeing EOF on
  // stdin.
  if (::pipe2(in, O_CLOEXEC) != 0)
    fail("pipe", errno);
  if (::pipe2(out, O_CLOEXEC) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    fail("pipe", error);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);

  // These pointers borrow from argv, which must hold at least the program's path.
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // Returns the error code instead of setting errno, and does not search PATH.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    fail("cannot start " + argv[0], rc);
  }
  return ChildProcess{pid, in[1], out[0]};
}

std::optional<std::string> read_first_line(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  for (;;) {
    // Worked out anew for each byte, so the timeout covers the whole line.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::nullopt;
    char c = 0;
    // Reading single bytes leaves everything after the line break in the pipe for later readers.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return std::nullopt;
    if (c == '\n')
      return line;
    line.push_back(c);
  }
}

void stop_child(ChildProcess& child, std::chrono::milliseconds grace) {
  if (child.pid > 0) {
    ::kill(child.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
      // An error other than EINTR means there is no child left to wait for.
      const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
      if (done == child.pid || (done < 0 && errno != EINTR))
        break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(child.pid, SIGKILL);
        // SIGKILL cannot be caught, so a blocking wait is fine here; it also reaps the child.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.pid = -1;
  }
  close_fd(child.stdin_fd);
  close_fd(child.stdout_fd);
}

}  // namespace vx::testing
