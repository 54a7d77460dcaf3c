// What the menu entries and icon clicks do. Quick actions run here on the
// loop's thread; anything that may wait is spawned onto the runtime.
#include <filesystem>
#include <system_error>

#include "config/paths.h"
#include "log/log.h"
#include "text/path_text.h"
#include "tray/tray_tasks.h"
#include "tray/tray_ui.h"

namespace vx::tray {
namespace {

const char* send_error_text(TrySend result) {
  return result == TrySend::Full ? "no available capacity" : "channel closed";
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

bool TrayUi::on_selection(MenuRow row) {
  switch (row) {
    case MenuRow::Login:
      log::info(log::kTray, "tray: login clicked");
      links_.runtime.spawn(sign_in_task(links_.tokens, links_.event_sender, links_.commands));
      break;
    case MenuRow::Cancel:
      log::info(log::kTray, "tray: cancel login");
      links_.runtime.spawn(cancel_task(links_.tokens, links_.event_sender));
      break;
    case MenuRow::SyncNow:
      log::info(log::kTray, "tray: sync now");
      // While the status line shows held deletions, "Sync Now" is the
      // user's confirmation of them; the pass after a sign-in never is.
      if (const auto sent = links_.commands.try_send(
              deletions_held_ ? EngineCommand::ConfirmDeletions : EngineCommand::SyncNow);
          sent != TrySend::Sent) {
        log::warn(log::kTray, "failed to send sync command: {}", send_error_text(sent));
      }
      break;
    case MenuRow::Pause:
      toggle_pause();
      break;
    case MenuRow::Folder:
      open_folder();
      break;
    case MenuRow::Dashboard:
      (void)platform_.launcher->open(links_.config.web_url);
      break;
    case MenuRow::Settings:
      open_settings();
      break;
    case MenuRow::Logout:
      log::info(log::kTray, "tray: logout");
      links_.runtime.spawn(sign_out_task(links_.tokens, links_.event_sender));
      break;
    case MenuRow::Quit:
      log::info(log::kTray, "tray: quit");
      (void)links_.commands.try_send(EngineCommand::Shutdown);
      return false;
    case MenuRow::Status:
    case MenuRow::Code:
      break;  // never enabled, so never chosen
  }
  return true;
}

void TrayUi::on_icon_event(const platform::TrayIconEvent& event) {
  // A click opens the folder once: on the button's release.
  if (event.button == platform::TrayMouseButton::Left &&
      event.kind == platform::TrayIconEvent::Kind::ButtonUp && signed_in()) {
    open_folder();
  }
}

void TrayUi::toggle_pause() {
  paused_ = !paused_;
  // The label shows the tray's own belief, whether or not the engine hears it.
  set_row(MenuRow::Pause, paused_ ? kResumeLabel : kPauseLabel, signed_in());
  (void)links_.commands.try_send(paused_ ? EngineCommand::Pause : EngineCommand::Resume);
}

void TrayUi::open_folder() {
  if (path_exists(links_.config.sync_folder)) {
    open_path(links_.config.sync_folder);
  }
}

void TrayUi::open_settings() {
  const auto path = config_path();
  if (!path) {
    return;
  }
  if (!path_exists(*path)) {
    log::warn(log::kTray, "config file does not exist: {}", path_utf8_lossy(*path));
    return;
  }
  log::info(log::kTray, "tray: opening settings at {}", path_utf8_lossy(*path));
  open_path(*path);
}

// The launcher takes UTF-8 text, which a path need not have.
void TrayUi::open_path(const std::filesystem::path& path) {
  const auto text = path_utf8(path);
  if (!text) {
    log::warn(log::kTray, "cannot open {}: the path is not valid UTF-8", path_utf8_lossy(path));
    return;
  }
  (void)platform_.launcher->open(*text);
}

}  // namespace vx::tray
