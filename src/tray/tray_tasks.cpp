#include "tray/tray_tasks.h"

#include "log/log.h"
#include "tray/tray_ui.h"

namespace vx::tray {

Task<void> sign_in_task(std::shared_ptr<auth::TokenManager> tokens,
                        Sender<auth::SessionEvent> events, Sender<EngineCommand> commands) {
  auto signed_in = co_await tokens->login(events);
  if (signed_in) {
    log::info(log::kTray, "login completed for {}", signed_in->email);
    // An engine that has gone needs no pass.
    (void)co_await commands.send(EngineCommand::SyncNow);
    co_return;
  }
  const std::string reason = signed_in.error().display();
  log::warn(log::kTray, "login failed: {}", reason);
  // Events are named before they are sent: GCC 12 copies a class-type
  // temporary inside a co_await expression bit by bit, which leaves the
  // strings inside pointing at the original.
  auth::SessionEvent signed_out = auth::LoggedOut{};
  auth::SessionEvent failure = auth::Notification{"Login Failed", reason};
  // A tray that has gone needs no news.
  (void)co_await events.send(std::move(signed_out));
  (void)co_await events.send(std::move(failure));
}

Task<void> cancel_task(std::shared_ptr<auth::TokenManager> tokens,
                       Sender<auth::SessionEvent> events) {
  tokens->cancel_login();
  auth::SessionEvent signed_out = auth::LoggedOut{};
  (void)co_await events.send(std::move(signed_out));
}

Task<void> sign_out_task(std::shared_ptr<auth::TokenManager> tokens,
                         Sender<auth::SessionEvent> events) {
  co_await tokens->logout(std::move(events));
}

}  // namespace vx::tray
