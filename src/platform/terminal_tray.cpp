// The terminal tray: the menu as lines on standard output, choices as lines
// on standard input. For machines without a desktop and for black-box tests,
// so every change is written at once, one line each, unbuffered.
#include "platform/terminal_tray.h"

#include <optional>
#include <thread>
#include <utility>

#include "platform/tray_lines.h"

namespace vx::platform {
namespace {

constexpr std::string_view kClick = "click";

class TerminalTrayHost final : public TrayHost {
 public:
  explicit TerminalTrayHost(std::unique_ptr<TerminalIo> io) : io_(std::move(io)) {}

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
        io_->write_output("tooltip: " + tooltip_);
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
      if (input_ended_) {
        // Nothing more will arrive: only the deadline ends the wait. One
        // sleep_until may wake early (MinGW's sleeps round down to whole
        // milliseconds), so it is asked again until the deadline has passed.
        while (std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_until(deadline);
        }
        return {};
      }
      VX_TRY_ASSIGN(auto input, io_->read(deadline));
      if (input.kind == TerminalIo::Input::Kind::TimedOut) {
        return {};
      }
      if (handle_input(input)) {
        return {};
      }
    }
  }

  std::vector<TrayItemIndex> take_selections() override { return std::exchange(selections_, {}); }
  std::vector<TrayIconEvent> take_icon_events() override { return std::exchange(icon_events_, {}); }

 private:
  // True iff at least one whole line was handled.
  bool handle_input(const TerminalIo::Input& input) {
    if (input.kind == TerminalIo::Input::Kind::Ended) {
      input_ended_ = true;
      auto last = lines_.finish();
      if (last) {
        handle_line(*last);
      }
      return last.has_value();
    }
    bool handled = false;
    for (const auto& line : lines_.feed(input.bytes)) {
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
      io_->write_error("no menu entry is labelled \"" + line + "\"");
    } else if (!menu_[*chosen].enabled) {
      io_->write_error("\"" + line + "\" is disabled");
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
    io_->write_output("tooltip: " + tooltip_);
    for (TrayItemIndex index = 0; index < menu_.size(); ++index) {
      if (menu_[index].kind == TrayMenuItem::Kind::Text) {
        write_item(index);
      }
    }
  }

  void write_item(TrayItemIndex index) {
    const auto& item = menu_[index];
    io_->write_output("item " + std::to_string(index + 1) + ": " + item.label +
                      (item.enabled ? "" : " (disabled)"));
  }

  std::unique_ptr<TerminalIo> io_;
  std::vector<TrayMenuItem> menu_;
  std::string tooltip_;
  bool shown_ = false;
  LineSplitter lines_;
  bool input_ended_ = false;
  std::vector<TrayItemIndex> selections_;
  std::vector<TrayIconEvent> icon_events_;
};

}  // namespace

std::unique_ptr<TrayHost> make_terminal_tray_host(std::unique_ptr<TerminalIo> io) {
  return std::make_unique<TerminalTrayHost>(std::move(io));
}

}  // namespace vx::platform
