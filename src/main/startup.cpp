#include "main/startup.h"

#include <system_error>

#include "config/paths.h"
#include "log/log.h"
#include "main/exit_status.h"
#include "main/instance_lock.h"
#include "main/logging_setup.h"
#include "main/state_database.h"
#include "platform/process_lookup.h"
#include "product.h"
#include "sync/folder_identity.h"
#include "text/path_text.h"

namespace vx {

Result<App, StartupFailure> start_app(const std::filesystem::path& executable) {
  auto lock_path = acquire_instance_lock();
  if (!lock_path) {
    return err(StartupFailure{kExitRefused, "Error: " + lock_path.error()});
  }

  auto logging = init_logging();
  if (!logging) {
    return err(StartupFailure::fatal("initializing rolling file appender failed", logging.error()));
  }
  // From here on, an early return destroys the guard, which flushes the log
  // before the caller prints the failure.
  auto log_guard = std::move(logging).value();
  log::info(log::kApp, "{} v{} starting (pid {})", kProductName, kProductVersion,
            platform::current_process_id());
  // What an older version or the user left readable by others is closed
  // before anything is read from it.
  if (auto tightened = make_config_dir_private(); !tightened) {
    log::warn(log::kApp, "cannot make the configuration folder private: {}",
              tightened.error().display());
  }

  auto config = Config::load();
  if (!config) {
    return err(StartupFailure::fatal("failed to load config", config.error().display()));
  }
  log::write(log::Level::Info, log::kApp, "",
             {{"sync_folder", path_utf8_lossy(config->sync_folder)}, {"api", config->api_url}});

  // Only a first run creates the folder: once the database describes one, a
  // missing folder is an unmounted disk or a renamed folder, and the engine
  // waits for it instead of syncing an empty stand-in. Without a database the
  // folder comes first, as it always did.
  const auto create_sync_folder = [&]() -> Result<void, StartupFailure> {
    std::error_code ec;
    std::filesystem::create_directories(config->sync_folder, ec);
    if (ec) {
      return err(
          StartupFailure::fatal("cannot create sync folder",
                                SyncError::io(path_utf8_lossy(config->sync_folder), ec).display()));
    }
    return {};
  };
  const bool had_database = state_database_exists();
  if (!had_database) {
    VX_TRY(create_sync_folder());
  }
  auto store = open_state_database();
  if (!store) {
    return err(std::move(store).error());
  }
  if (had_database && !sync_folder_known(*store)) {
    VX_TRY(create_sync_folder());
  }

  auto services = start_services(*config, *store, system_facilities(executable));
  if (!services) {
    return err(std::move(services).error());
  }

  return App{std::move(log_guard), std::move(lock_path).value(), std::move(config).value(),
             std::move(store).value(), std::move(services).value()};
}

}  // namespace vx
