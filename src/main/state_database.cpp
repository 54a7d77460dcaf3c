/*
 * Resolves the data folder, opens the store and migrates it, turning the first failure into a
 * fatal StartupFailure, so a store that is returned has been migrated; the existence check stands
 * apart and opens nothing.
 */
#include "main/state_database.h"

#include <filesystem>
#include <system_error>

#include "config/paths.h"

namespace vx {

Result<StateStore, StartupFailure> open_state_database() {
  const auto dir = data_dir();
  if (!dir) {
    return err(StartupFailure::fatal("cannot resolve data dir", dir.error().display()));
  }
  auto store = StateStore::open(*dir / "sync.db");
  if (!store) {
    return err(StartupFailure::fatal("cannot open database", store.error().display()));
  }
  if (auto migrated = store->migrate(); !migrated) {
    return err(StartupFailure::fatal("database migration failed", migrated.error().display()));
  }
  return std::move(store).value();
}

bool state_database_exists() {
  // Not data_dir(): it creates the folder, and this step must create nothing.
  const auto dir = config_dir();
  // With ec, a failed lookup counts as false instead of throwing.
  std::error_code ec;
  return dir && std::filesystem::exists(*dir / "data" / "sync.db", ec);
}

}  // namespace vx
