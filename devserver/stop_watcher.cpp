/*
 * Turns signals and the end of standard input into one callback, made on a private thread. The
 * constructor blocks the signals and routes them to a descriptor, then starts run(), which polls
 * that descriptor, standard input and a wake pipe. The destructor writes to the pipe, joins the
 * thread and only then closes the descriptors.
 */
#include "stop_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace vx::devserver {

StopWatcher::StopWatcher(bool watch_stdin, std::function<void()> on_stop)
    : on_stop_(std::move(on_stop)) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal_fd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
  if (::pipe2(wake_, O_CLOEXEC) != 0)
    wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this, watch_stdin] { run(watch_stdin); });
}

StopWatcher::~StopWatcher() {
  if (wake_[1] >= 0) {
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  thread_.join();
  for (int fd : {signal_fd_, wake_[0], wake_[1]}) {
    if (fd >= 0)
      ::close(fd);
  }
}

void StopWatcher::run(bool watch_stdin) {
  // poll skips a negative descriptor, which is how standard input is left out.
  pollfd fds[3] = {
      {wake_[0], POLLIN, 0}, {signal_fd_, POLLIN, 0}, {watch_stdin ? STDIN_FILENO : -1, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // Tested first, so that a destructor already under way wins over a signal arriving with it.
    if (fds[0].revents != 0)
      return;
    if (fds[1].revents != 0)
      break;
    if (fds[2].revents != 0) {
      char buffer[256];
      // Input is read only to be thrown away; a result of 0 means its end and stops the server.
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        break;
    }
  }
  on_stop_();
  // Stay until the destructor wakes us, so that on_stop_ runs at most once.
  pollfd wake{wake_[0], POLLIN, 0};
  while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace vx::devserver
