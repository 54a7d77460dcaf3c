/*
 * Creates the tray icon and runs the loop that keeps the menu in step with sign-in events and
 * engine reports. Each turn of run() lets the host pump messages until a deadline, then pass()
 * empties both channels and acts on collected clicks. Sign-in changes go through
 * apply_sign_in_state(), which rewrites the dependent rows and tooltip from state_. Engine reports
 * change the status row directly, so the two share that line and the later write wins.
 */
#include "tray/tray_ui.h"

#include <fmt/format.h>

#include "log/log.h"
#include "tray/icon_image.h"
#include "tray/menu_layout.h"
#include "tray/tooltip_text.h"

namespace vx::tray {
namespace {

constexpr std::string_view kStartingTooltip = "VELLUMOX Sync \u2014 Starting...";

}  // namespace

Result<std::unique_ptr<TrayUi>, std::string> TrayUi::create(TrayLinks links, TrayPlatform platform,
                                                            std::optional<auth::UserInfo> user) {
  VX_TRY_ASSIGN(const auto image, decode_png(embedded_icon_png()));
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TrayUi> ui(new TrayUi(std::move(links), std::move(platform)));
  // The icon and its items must exist before a sign-in state is applied, because set_row() changes
  // existing items by index. On failure the half-built TrayUi is destroyed with the return.
  VX_TRY(ui->platform_.host->add_icon(image, cut_tooltip(kStartingTooltip), initial_menu()));
  if (user) {
    ui->apply_sign_in_state(auth::LoggedIn{std::move(*user)});
  } else {
    ui->apply_sign_in_state(auth::LoggedOut{});
  }
  return ui;
}

void TrayUi::apply_sign_in_state(SignInState state) {
  state_ = std::move(state);
  // Built from state_, since `state` has been moved from. Passing paused_ keeps the pause label
  // right across a sign-out and a new sign-in.
  const auto view = view_of(state_, paused_);
  for (const auto& row : view.rows) {
    set_row(row.row, row.label, row.enabled);
  }
  set_tooltip(view.tooltip);
}

Result<void, std::string> TrayUi::run() {
  auto deadline = platform_.clock->now() + kPassInterval;
  for (;;) {
    VX_TRY(platform_.host->pump(deadline));
    if (!pass()) {
      return {};
    }
    // Counted from the end of the pass, so a slow pass delays the next one instead of making
    // passes pile up. At 64 reports a pass, 20 ms allows 3,200 a second against 256 at 250 ms.
    deadline = platform_.clock->now() + (statuses_flowing_ ? kBusyPassInterval : kPassInterval);
  }
}

bool TrayUi::pass() {
  // Events go first so that status reports and clicks in this pass are judged by the newest
  // sign-in state.
  drain_events();
  statuses_flowing_ = drain_status();
  for (const auto index : platform_.host->take_selections()) {
    const auto row = row_at(index);
    if (row && !on_selection(*row)) {
      return false;
    }
  }
  for (const auto& event : platform_.host->take_icon_events()) {
    on_icon_event(event);
  }
  return true;
}

void TrayUi::drain_events() {
  // Takes events until the channel is empty. If several sign-in states are waiting, they are
  // applied in order and the last one stays.
  while (auto event = links_.events.try_receive()) {
    if (const auto* note = std::get_if<auth::Notification>(&*event)) {
      log::info(log::kTray, "notification: {} \u2014 {}", note->title, note->body);
    } else if (std::holds_alternative<auth::LoggedOut>(*event)) {
      apply_sign_in_state(auth::LoggedOut{});
    } else if (auto* pending = std::get_if<auth::LoginPending>(&*event)) {
      apply_sign_in_state(std::move(*pending));
    } else {
      apply_sign_in_state(std::get<auth::LoggedIn>(std::move(*event)));
    }
  }
}

bool TrayUi::drain_status() {
  bool took = false;
  while (auto status = links_.status.try_receive()) {
    took = true;
    // The report is still taken and counted, so the channel keeps emptying and the short interval
    // stays in use while signed out.
    if (!signed_in()) {
      continue;  // what the engine says is not shown while signed out
    }
    if (status->kind == EngineStatus::Kind::LoginRequired) {
      // A report that a sign-in has overtaken, or about another account
      // than the one signed in now, does not sign the menu out.
      if (links_.tokens->current_user()) {
        continue;
      }
      // Control goes on to set_row() below, so the status line ends up with the report's own text
      // in place of "Login required".
      apply_sign_in_state(auth::LoggedOut{});
    }
    const bool held = status->kind == EngineStatus::Kind::DeletionsHeld;
    // Logs on the change to held, so repeated DeletionsHeld reports do not log again, even with a
    // new count.
    if (held && !deletions_held_) {
      log::info(log::kTray, "notification: {} \u2014 {}", "Deletions held",
                fmt::format("{} files deleted in the sync folder are kept on Vellumox until "
                            "you choose Sync Now",
                            status->text));
    }
    deletions_held_ = held;
    set_row(MenuRow::Status, display_text(*status), false);
  }
  return took;
}

void TrayUi::set_row(MenuRow row, std::string_view label, bool enabled) {
  // A failure is logged and not returned, so the remaining rows of a view are still applied.
  if (auto done = platform_.host->set_item(index_of(row), label, enabled); !done) {
    log::warn(log::kTray, "cannot change the tray menu: {}", done.error());
  }
}

void TrayUi::set_tooltip(std::string_view text) {
  // A tooltip that cannot be changed keeps its old text; nothing else depends on it.
  (void)platform_.host->set_tooltip(cut_tooltip(text));
}

}  // namespace vx::tray
