/*
 * Chains start-up, tray and shutdown; a start-up failure returns its own exit status, while a tray
 * failure still passes through shutdown, which logs it and returns kExitOk.
 */
#include "main/client_mode.h"

#include <fmt/format.h>

#include <cstdio>

#include "main/shutdown.h"
#include "main/startup.h"
#include "main/tray_step.h"

namespace vx {

int run_client_mode(const std::filesystem::path& executable) {
  auto started = start_app(executable);
  if (!started) {
    fmt::print(stderr, "{}\n", started.error().message);
    return started.error().exit_status;
  }
  auto app = std::move(started).value();
  const auto tray_outcome = run_tray(app);
  return shutdown_app(std::move(app), tray_outcome);
}

}  // namespace vx
