// A TrayUi as start-up builds it, on a scripted host: its own runtime,
// channels, token manager over an in-memory secret store, a recording
// launcher, a manual clock and a throw-away user for the config paths.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "auth/token_manager.h"
#include "config/test_user.h"
#include "platform/sim/memory_secret_store.h"
#include "platform/sim/recording_launcher.h"
#include "runtime/channel.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/log_capture.h"
#include "tray/menu_layout.h"
#include "tray/scripted_tray_host.h"
#include "tray/tray_ui.h"

namespace vx::testing {

inline constexpr std::string_view kTray = "vellumox_sync::tray";

inline auth::UserInfo user_named(std::string name, std::optional<std::string> practice = {}) {
  return {"u-1", "ada@example.test", std::move(name), std::move(practice), std::nullopt};
}

class TrayFixture : public ::testing::Test {
 protected:
  TrayFixture() {
    config.sync_folder = user.home / "Vellumox";
    config.api_url = "http://127.0.0.1:9/api/v1";
    config.web_url = "http://127.0.0.1:9";
  }

  // The token manager reaches `api_url`; `clock` also paces its sign-in polls.
  std::unique_ptr<tray::TrayUi> make_tray(std::optional<auth::UserInfo> signed_in = std::nullopt) {
    auto manager = auth::TokenManager::create(rt, {config.api_url, secrets, browser, clock, clock});
    EXPECT_TRUE(manager.ok());
    tokens = *manager;
    auto [command_tx, command_rx] = make_channel<EngineCommand>(rt, 32);
    auto [status_tx, status_rx] = make_channel<EngineStatus>(rt, 64);
    auto [event_tx, event_rx] = make_channel<auth::SessionEvent>(rt, 32);
    commands.emplace(std::move(command_rx));
    status.emplace(std::move(status_tx));
    events.emplace(event_tx);
    tray::TrayLinks links{rt,
                          config,
                          tokens,
                          std::move(command_tx),
                          std::move(status_rx),
                          event_tx,
                          std::move(event_rx)};
    auto ui = tray::TrayUi::create(
        std::move(links), {std::make_unique<ScriptedTrayHost>(host), launcher, clock}, signed_in);
    EXPECT_TRUE(ui.ok()) << (ui.ok() ? "" : ui.error());
    return ui.ok() ? std::move(ui).value() : nullptr;
  }

  const platform::TrayMenuItem& row(tray::MenuRow r) const {
    return host.menu.at(tray::index_of(r));
  }
  void choose(tray::MenuRow r) { host.selections.push_back(tray::index_of(r)); }

  // Every command the engine would have received so far.
  std::vector<EngineCommand> sent_commands() {
    std::vector<EngineCommand> out;
    while (auto command = commands->try_receive()) {
      out.push_back(*command);
    }
    return out;
  }

  LogCapture log;
  TestUser user;
  ScopedUser as_user{user};
  Runtime runtime = Runtime::start().value();
  RuntimeHandle rt = runtime.handle();
  Config config;
  std::shared_ptr<platform::MemorySecretStore> secrets =
      std::make_shared<platform::MemorySecretStore>();
  std::shared_ptr<platform::RecordingLauncher> browser =
      std::make_shared<platform::RecordingLauncher>();
  std::shared_ptr<platform::RecordingLauncher> launcher =
      std::make_shared<platform::RecordingLauncher>();
  const std::uint64_t unix_time = 1'700'000'000;  // the calendar at the start
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(ManualClock::Mode::Held, from_unix_seconds(unix_time));
  HostState host;
  std::shared_ptr<auth::TokenManager> tokens;
  // The engine's and the tasks' ends of the tray's channels.
  std::optional<Receiver<EngineCommand>> commands;
  std::optional<Sender<EngineStatus>> status;
  std::optional<Sender<auth::SessionEvent>> events;
};

}  // namespace vx::testing
