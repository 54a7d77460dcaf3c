// The terminal tray on Windows handles. A console or pipe handle cannot be
// waited on with a deadline the same way for both, so a reader thread reads
// the input and hands the bytes over.
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/terminal_tray.h"

namespace vx::platform {
namespace {

// What the reader thread hands over; it outlives the host when the thread is
// still blocked in a read at the end.
struct InputQueue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::string bytes;
  bool ended = false;
};

void read_into(HANDLE input, const std::shared_ptr<InputQueue>& queue) {
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    const bool read = ReadFile(input, buffer, sizeof buffer, &got, nullptr);
    std::lock_guard lock(queue->mutex);
    if (!read || got == 0) {
      // End of input, or input that cannot be read any more: the same to us.
      queue->ended = true;
      queue->arrived.notify_all();
      return;
    }
    queue->bytes.append(buffer, got);
    queue->arrived.notify_all();
  }
}

void write_line(HANDLE handle, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    if (!WriteFile(handle, text.data() + written, static_cast<DWORD>(text.size() - written), &n,
                   nullptr) ||
        n == 0) {
      return;  // a reader that has gone cannot be told anything
    }
    written += n;
  }
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

class HandleIo final : public TerminalIo {
 public:
  HandleIo(int input_fd, int output_fd, int error_fd)
      : output_(handle_of(output_fd)),
        error_(handle_of(error_fd)),
        queue_(std::make_shared<InputQueue>()) {
    const HANDLE input = handle_of(input_fd);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) {
      queue_->ended = true;
      return;
    }
    try {
      std::thread(read_into, input, queue_).detach();
    } catch (const std::system_error&) {
      queue_->ended = true;
    }
  }

  Result<Input, std::string> read(std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock lock(queue_->mutex);
    queue_->arrived.wait_until(lock, deadline,
                               [&] { return !queue_->bytes.empty() || queue_->ended; });
    if (!queue_->bytes.empty()) {
      return Input{Input::Kind::Bytes, std::exchange(queue_->bytes, {})};
    }
    if (queue_->ended) {
      return Input{Input::Kind::Ended, {}};
    }
    return Input{Input::Kind::TimedOut, {}};
  }

  void write_output(std::string_view line) override { write_line(output_, line); }
  void write_error(std::string_view line) override { write_line(error_, line); }

 private:
  HANDLE output_;
  HANDLE error_;
  std::shared_ptr<InputQueue> queue_;
};

}  // namespace

std::unique_ptr<TrayHost> make_terminal_tray_host(int input_fd, int output_fd, int error_fd) {
  // Labels are UTF-8; a console shows them right only in that code page.
  SetConsoleOutputCP(CP_UTF8);
  return make_terminal_tray_host(std::make_unique<HandleIo>(input_fd, output_fd, error_fd));
}

}  // namespace vx::platform
