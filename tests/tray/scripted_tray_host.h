// A tray host that lives in the test: it keeps the menu and tooltip as the
// user would see them, hands out the choices and clicks the test scripts,
// and records every deadline the loop waits for without waiting.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tray_host.h"

namespace vx::testing {

struct HostState {
  platform::TrayImage image;
  std::string tooltip;
  std::vector<platform::TrayMenuItem> menu;
  std::vector<std::string> tooltips;  // every tooltip shown, in order
  std::vector<std::chrono::steady_clock::time_point> deadlines;
  std::vector<platform::TrayItemIndex> selections;
  std::vector<platform::TrayIconEvent> icon_events;
  std::optional<std::string> add_failure;   // add_icon fails with it
  std::optional<std::string> pump_failure;  // pump fails with it
  std::function<void()> on_pump;            // runs inside every pump
  bool removed = false;
};

class ScriptedTrayHost final : public platform::TrayHost {
 public:
  // `state` outlives the host, so a test can read it after the tray is gone.
  explicit ScriptedTrayHost(HostState& state) : s_(state) {}
  ~ScriptedTrayHost() override { s_.removed = true; }

  Result<void, std::string> add_icon(const platform::TrayImage& image, std::string_view tooltip,
                                     const std::vector<platform::TrayMenuItem>& menu) override {
    if (s_.add_failure) {
      return err(*s_.add_failure);
    }
    s_.image = image;
    s_.menu = menu;
    show(tooltip);
    return {};
  }
  Result<void, std::string> set_tooltip(std::string_view tooltip) override {
    show(tooltip);
    return {};
  }
  Result<void, std::string> set_item(platform::TrayItemIndex index, std::string_view label,
                                     bool enabled) override {
    EXPECT_EQ(s_.menu.at(index).kind, platform::TrayMenuItem::Kind::Text);
    s_.menu.at(index).label = label;
    s_.menu.at(index).enabled = enabled;
    return {};
  }
  Result<void, std::string> pump(std::chrono::steady_clock::time_point deadline) override {
    s_.deadlines.push_back(deadline);
    if (s_.on_pump) {
      s_.on_pump();
    }
    if (s_.pump_failure) {
      return err(*s_.pump_failure);
    }
    return {};
  }
  std::vector<platform::TrayItemIndex> take_selections() override {
    return std::exchange(s_.selections, {});
  }
  std::vector<platform::TrayIconEvent> take_icon_events() override {
    return std::exchange(s_.icon_events, {});
  }

 private:
  void show(std::string_view tooltip) {
    s_.tooltip = tooltip;
    s_.tooltips.emplace_back(tooltip);
  }

  HostState& s_;
};

}  // namespace vx::testing
