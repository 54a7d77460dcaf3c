// TrayUi: the client's visible surface. Owns the notification-area icon and
// its menu, shows the sign-in state and the engine's status, and runs the
// loop on the main thread that feeds them: tray events, status reports, menu
// choices and icon clicks, at least every 250 ms, and every 20 ms while
// status reports keep coming.
//
// Everything here runs on the thread that created the TrayUi. Other threads
// reach it only through the tray event and status channels.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session_event.h"
#include "auth/token_manager.h"
#include "config/config.h"
#include "platform/launcher.h"
#include "platform/tray_host.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "runtime/sleeper.h"
#include "sync/engine_messages.h"
#include "tray/sign_in_view.h"

namespace vx::tray {

// What start-up hands the tray.
struct TrayLinks {
  RuntimeHandle runtime;  // for the sign-in, cancel and sign-out tasks
  Config config;          // sync_folder and web_url; no tokens
  std::shared_ptr<auth::TokenManager> tokens;
  Sender<EngineCommand> commands;
  Receiver<EngineStatus> status;
  Sender<auth::SessionEvent> event_sender;  // cloned into every task
  Receiver<auth::SessionEvent> events;
};

// The platform pieces, chosen by start-up (or a test).
struct TrayPlatform {
  std::unique_ptr<platform::TrayHost> host;
  std::shared_ptr<platform::Launcher> launcher;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();  // loop deadlines
};

class TrayUi {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{250};
  // After a pass that took a status report. The engine waits for room in
  // the status channel before each transfer, so a tray that took its 64
  // reports only every 250 ms would hold a sync of small files to 256 files
  // a second.
  static constexpr std::chrono::milliseconds kBusyPassInterval{20};

  // Builds the menu, decodes the icon and adds both with the tooltip
  // "VELLUMOX Sync — Starting...", then applies LoggedIn with `user`, or
  // LoggedOut. The error says what could not be created.
  static Result<std::unique_ptr<TrayUi>, std::string> create(TrayLinks links, TrayPlatform platform,
                                                             std::optional<auth::UserInfo> user);

  TrayUi(const TrayUi&) = delete;
  TrayUi& operator=(const TrayUi&) = delete;
  // Removes the icon and its menu.
  ~TrayUi() = default;

  // Stores `state` and shows it (menu rows and tooltip).
  void apply_sign_in_state(SignInState state);

  // Runs the loop until "Quit Vellumox" is chosen (success) or the host's
  // loop fails (its error).
  Result<void, std::string> run();

  // One pass after the host has dispatched its messages: tray events, status
  // reports, menu choices, icon events, in that order. False iff the quit
  // entry was chosen, which ends the pass at once.
  bool pass();

  const SignInState& sign_in_state() const { return state_; }
  bool paused() const { return paused_; }

 private:
  TrayUi(TrayLinks links, TrayPlatform platform)
      : links_(std::move(links)), platform_(std::move(platform)) {}

  void drain_events();
  // True iff a report was taken.
  bool drain_status();
  void set_row(MenuRow row, std::string_view label, bool enabled);
  void set_tooltip(std::string_view text);
  bool signed_in() const { return std::holds_alternative<auth::LoggedIn>(state_); }

  // Menu and icon actions (tray_actions.cpp). on_selection() is false iff
  // the loop is to end.
  bool on_selection(MenuRow row);
  void on_icon_event(const platform::TrayIconEvent& event);
  void toggle_pause();
  void open_folder();
  void open_settings();
  void open_path(const std::filesystem::path& path);

  TrayLinks links_;
  TrayPlatform platform_;
  SignInState state_;
  bool paused_ = false;
  // The engine's last status was DeletionsHeld.
  bool deletions_held_ = false;
  // The last pass took a status report.
  bool statuses_flowing_ = false;
};

}  // namespace vx::tray
