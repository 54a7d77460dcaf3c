/*
 * Translates between menu positions counted from 1 and the host's item indexes counted from 0, and
 * builds the starting items. The item order in initial_menu() has to match the MenuRow values,
 * because both conversions are plain arithmetic and nothing finds a row by its label.
 */
#include "tray/menu_layout.h"

namespace vx::tray {
namespace {

// Position 8, a separator, matches no case and gives false. A row added to MenuRow must be listed
// here too, or row_at() will drop its clicks.
bool is_row(std::size_t position) {
  switch (static_cast<MenuRow>(position)) {
    case MenuRow::Status:
    case MenuRow::Login:
    case MenuRow::Code:
    case MenuRow::Cancel:
    case MenuRow::SyncNow:
    case MenuRow::Pause:
    case MenuRow::Folder:
    case MenuRow::Dashboard:
    case MenuRow::Settings:
    case MenuRow::Logout:
    case MenuRow::Quit:
      return true;
  }
  return false;
}

}  // namespace

platform::TrayItemIndex index_of(MenuRow row) {
  return static_cast<std::size_t>(row) - 1;
}

std::optional<MenuRow> row_at(platform::TrayItemIndex index) {
  // Index 14 becomes position 15, Quit; index 7 becomes 8 and yields nothing. Should the addition
  // wrap to 0, is_row() refuses that as well.
  const std::size_t position = index + 1;
  if (position > kMenuRows || !is_row(position)) {
    return std::nullopt;
  }
  return static_cast<MenuRow>(position);
}

std::vector<platform::TrayMenuItem> initial_menu() {
  using Item = platform::TrayMenuItem;
  const Item separator{Item::Kind::Separator, {}, false};
  auto text = [](std::string_view label, bool enabled) {
    return Item{Item::Kind::Text, std::string(label), enabled};
  };
  return {
      text("Starting...", false),    // 1 status line, never enabled
      separator,                     // 2
      text(kLoginLabel, true),       // 3
      text("", false),               // 4 code line, never enabled
      text(kCancelLabel, false),     // 5
      text(kSyncNowLabel, false),    // 6
      text(kPauseLabel, false),      // 7
      separator,                     // 8
      text(kFolderLabel, false),     // 9
      text(kDashboardLabel, false),  // 10
      separator,                     // 11
      text(kSettingsLabel, true),    // 12 always enabled
      text(kLogoutLabel, false),     // 13
      separator,                     // 14
      text(kQuitLabel, true),        // 15 always enabled
  };
}

}  // namespace vx::tray
