// Normal start-up, in its fixed order: instance lock, logging, configuration,
// sync folder, state database, then the services that run beside the tray
// (services.h). The tray itself is the last step (tray_step.h).
#pragma once

#include <filesystem>
#include <optional>

#include "config/config.h"
#include "db/state_store.h"
#include "error/result.h"
#include "log/log_guard.h"
#include "main/services.h"
#include "main/startup_failure.h"

namespace vx {

// What a started client holds until shutdown. Members are destroyed in
// reverse order, so the log guard, declared first, goes last and flushes
// every record the others wrote.
struct App {
  std::optional<log::LogGuard> log_guard;  // none when logging goes to stdout
  std::filesystem::path lock_path;
  Config config;  // the tray's copy: never holds tokens
  StateStore state_store;
  Services services;
};

// Runs start-up up to the point the tray takes over. On failure, whatever
// was started has already been released (the log flushed); the lock file of
// a fatal step stays behind for the next start to take over. `executable` is
// the running program.
Result<App, StartupFailure> start_app(const std::filesystem::path& executable);

}  // namespace vx
