#include "main/shutdown.h"

#include "log/log.h"
#include "main/exit_status.h"
#include "main/instance_lock.h"

namespace vx {

int shutdown_app(App app) {
  release_instance_lock(app.lock_path);
  log::info(log::kApp, "Vellumox Sync stopped");
  // `app` goes out of scope here: the state store and the configuration go
  // first, the log guard last, writing the remaining lines.
  return kExitOk;
}

}  // namespace vx
