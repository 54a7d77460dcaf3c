// The terminal tray: the menu as lines on standard output, choices as lines
// on standard input. For machines without a desktop and for black-box tests,
// so every change is written at once, one line each, unbuffered.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/tray_lines.h"
#include "platform/tray_host.h"

namespace vx::platform {
namespace {

constexpr std::string_view kClick = "click";

class TerminalTrayHost final : public TrayHost {
 public:
  TerminalTrayHost(int input_fd, int output_fd, int error_fd)
      : input_fd_(input_fd), output_fd_(output_fd), error_fd_(error_fd) {}

  // The icon becomes visible when the loop first runs, as on a desktop,
  // where nothing is drawn before the first pump: so the first state written
  // is the one the loop starts with.
  Result<void, std::string> add_icon(const TrayImage&, std::string_view tooltip,
                                     const std::vector<TrayMenuItem>& menu) override {
    menu_ = menu;
    tooltip_ = tooltip;
    return {};
  }

  Result<void, std::string> set_tooltip(std::string_view tooltip) override {
    if (tooltip != tooltip_) {
      tooltip_ = tooltip;
      if (shown_) {
        write_line(output_fd_, "tooltip: " + tooltip_);
      }
    }
    return {};
  }

  Result<void, std::string> set_item(TrayItemIndex index, std::string_view label,
                                     bool enabled) override {
    auto& item = menu_.at(index);
    if (item.label != label || item.enabled != enabled) {
      item.label = label;
      item.enabled = enabled;
      if (shown_) {
        write_item(index);
      }
    }
    return {};
  }

  Result<void, std::string> pump(std::chrono::steady_clock::time_point deadline) override {
    if (!shown_) {
      show();
    }
    for (;;) {
      const int timeout = milliseconds_until(deadline);
      if (input_ended_) {
        // Nothing more will arrive: only the deadline ends the wait.
        if (timeout > 0) {
          ::poll(nullptr, 0, timeout);
        }
        return {};
      }
      pollfd waiting{input_fd_, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, timeout);
      if (ready < 0) {
        if (errno == EINTR) {
          continue;
        }
        return err(std::string("cannot wait for terminal input: ") + std::strerror(errno));
      }
      if (ready == 0) {
        return {};
      }
      if (read_input()) {
        return {};
      }
    }
  }

  std::vector<TrayItemIndex> take_selections() override { return std::exchange(selections_, {}); }
  std::vector<TrayIconEvent> take_icon_events() override { return std::exchange(icon_events_, {}); }

 private:
  // True iff at least one whole line was handled.
  bool read_input() {
    char buffer[4096];
    const ssize_t got = ::read(input_fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      return false;
    }
    if (got <= 0) {
      // End of input, or input that cannot be read any more: the same to us.
      input_ended_ = true;
      auto last = lines_.finish();
      if (last) {
        handle_line(*last);
      }
      return last.has_value();
    }
    bool handled = false;
    for (const auto& line : lines_.feed(std::string_view(buffer, static_cast<std::size_t>(got)))) {
      handle_line(line);
      handled = true;
    }
    return handled;
  }

  void handle_line(const std::string& line) {
    if (line.empty()) {
      return;
    }
    if (line == kClick) {
      icon_events_.push_back({TrayIconEvent::Kind::ButtonDown, TrayMouseButton::Left});
      icon_events_.push_back({TrayIconEvent::Kind::ButtonUp, TrayMouseButton::Left});
      return;
    }
    const auto chosen = find_item(line);
    if (!chosen) {
      write_line(error_fd_, "no menu entry is labelled \"" + line + "\"");
    } else if (!menu_[*chosen].enabled) {
      write_line(error_fd_, "\"" + line + "\" is disabled");
    } else {
      selections_.push_back(*chosen);
    }
  }

  // An enabled item with this label if there is one, else any item with it.
  std::optional<TrayItemIndex> find_item(std::string_view label) const {
    std::optional<TrayItemIndex> found;
    for (TrayItemIndex index = 0; index < menu_.size(); ++index) {
      const auto& item = menu_[index];
      if (item.kind != TrayMenuItem::Kind::Text || item.label != label) {
        continue;
      }
      if (item.enabled) {
        return index;
      }
      if (!found) {
        found = index;
      }
    }
    return found;
  }

  void show() {
    shown_ = true;
    write_line(output_fd_, "tooltip: " + tooltip_);
    for (TrayItemIndex index = 0; index < menu_.size(); ++index) {
      if (menu_[index].kind == TrayMenuItem::Kind::Text) {
        write_item(index);
      }
    }
  }

  void write_item(TrayItemIndex index) {
    const auto& item = menu_[index];
    write_line(output_fd_, "item " + std::to_string(index + 1) + ": " + item.label +
                               (item.enabled ? "" : " (disabled)"));
  }

  int input_fd_, output_fd_, error_fd_;
  std::vector<TrayMenuItem> menu_;
  std::string tooltip_;
  bool shown_ = false;
  LineSplitter lines_;
  bool input_ended_ = false;
  std::vector<TrayItemIndex> selections_;
  std::vector<TrayIconEvent> icon_events_;
};

}  // namespace

std::unique_ptr<TrayHost> make_terminal_tray_host(int input_fd, int output_fd, int error_fd) {
  // A reader of our output that goes away must not end the process in the
  // middle of a transfer; writes then fail quietly instead.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<TerminalTrayHost>(input_fd, output_fd, error_fd);
}

}  // namespace vx::platform
