/*
 * Picks a tray host, wires it to the running services and blocks in the tray's loop, passing a
 * failure back as text.
 */
#include "main/tray_step.h"

#include <cstdlib>
#include <string_view>

#include "platform/launcher.h"
#include "platform/tray_host.h"
#include "tray/tray_ui.h"

namespace vx {
namespace {

Result<std::unique_ptr<platform::TrayHost>, std::string> make_tray_host() {
  const char* choice = std::getenv("VELLUMOX_TRAY");
  // Exact, case-sensitive match: unset, empty or "Terminal" all select the desktop host.
  if (choice != nullptr && std::string_view(choice) == "terminal") {
    return platform::make_terminal_tray_host(0, 1, 2);
  }
  return platform::make_desktop_tray_host();
}

}  // namespace

Result<void, std::string> run_tray(App& app) {
  auto& services = app.services;
  VX_TRY_ASSIGN(auto host, make_tray_host());
  // The status and the event receiver are moved out of app here, so even if create then fails, a
  // second call could not count on them.
  tray::TrayLinks links{services.runtime,
                        app.config,
                        services.tokens,
                        services.commands,
                        std::move(services.status),
                        services.tray_events,
                        std::move(services.tray_event_receiver)};
  tray::TrayPlatform surroundings{std::move(host), platform::make_desktop_launcher()};
  VX_TRY_ASSIGN(auto ui,
                tray::TrayUi::create(std::move(links), std::move(surroundings), services.user));
  return ui->run();
}

}  // namespace vx
