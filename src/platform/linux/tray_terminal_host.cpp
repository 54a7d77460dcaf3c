// The terminal tray on file descriptors: poll() waits for input.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal_tray.h"
#include "platform/tray_lines.h"

namespace vx::platform {
namespace {

void write_line(int fd, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a reader that has gone cannot be told anything
    }
    written += static_cast<std::size_t>(n);
  }
}

class DescriptorIo final : public TerminalIo {
 public:
  DescriptorIo(int input_fd, int output_fd, int error_fd)
      : input_fd_(input_fd), output_fd_(output_fd), error_fd_(error_fd) {}

  Result<Input, std::string> read(std::chrono::steady_clock::time_point deadline) override {
    for (;;) {
      pollfd waiting{input_fd_, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, milliseconds_until(deadline));
      if (ready < 0) {
        if (errno == EINTR) {
          continue;
        }
        return err(std::string("cannot wait for terminal input: ") + std::strerror(errno));
      }
      if (ready == 0) {
        return Input{Input::Kind::TimedOut, {}};
      }
      char buffer[4096];
      const ssize_t got = ::read(input_fd_, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        // End of input, or input that cannot be read any more: the same to us.
        return Input{Input::Kind::Ended, {}};
      }
      return Input{Input::Kind::Bytes, std::string(buffer, static_cast<std::size_t>(got))};
    }
  }

  void write_output(std::string_view line) override { write_line(output_fd_, line); }
  void write_error(std::string_view line) override { write_line(error_fd_, line); }

 private:
  int input_fd_, output_fd_, error_fd_;
};

}  // namespace

std::unique_ptr<TrayHost> make_terminal_tray_host(int input_fd, int output_fd, int error_fd) {
  // A reader of our output that goes away must not end the process in the
  // middle of a transfer; writes then fail quietly instead.
  ::signal(SIGPIPE, SIG_IGN);
  return make_terminal_tray_host(std::make_unique<DescriptorIo>(input_fd, output_fd, error_fd));
}

}  // namespace vx::platform
