#include "main/client_mode.h"

#include <fmt/format.h>

#include <cstdio>

#include "main/shutdown.h"
#include "main/startup.h"

namespace vx {

int run_client_mode() {
  auto started = start_app();
  if (!started) {
    fmt::print(stderr, "{}\n", started.error().message);
    return started.error().exit_status;
  }
  // The tray's loop runs here once it exists; until then the client shuts
  // down as if the user had chosen to quit.
  return shutdown_app(std::move(started).value());
}

}  // namespace vx
