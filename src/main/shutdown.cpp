#include "main/shutdown.h"

#include "log/log.h"
#include "main/exit_status.h"
#include "main/instance_lock.h"

namespace vx {

int shutdown_app(App app, const Result<void, std::string>& tray_outcome) {
  if (!tray_outcome) {
    log::error(log::kApp, "tray error: {}", tray_outcome.error());
  }
  stop_services(app.services);
  release_instance_lock(app.lock_path);
  log::info(log::kApp, "Vellumox Sync stopped");
  // `app` goes out of scope here: the services, the state store and the
  // configuration go first, the log guard last, writing the remaining lines.
  return kExitOk;
}

}  // namespace vx
