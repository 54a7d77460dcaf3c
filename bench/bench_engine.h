// A SyncEngine on its own runtime and state database, built the way start-up
// builds it, for the benchmarks that drive the engine's operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "db/state_store.h"
#include "error/result.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx::bench {

struct EngineSetup {
  std::filesystem::path sync_folder{};
  std::filesystem::path database;                     // opened (created if missing) and migrated
  std::string api_url = "http://127.0.0.1:9/api/v1";  // never reached by a scan
  std::optional<std::string> access_token{};          // none: signed out
  std::uint64_t max_concurrency = 3;
};

class BenchEngine {
 public:
  // Nothing is stored in a secret store: the access token of `setup` is the
  // whole sign-in. Statuses the engine sends are dropped, as with no tray.
  static Result<std::unique_ptr<BenchEngine>, std::string> create(const EngineSetup& setup);
  ~BenchEngine();

  SyncEngine& engine() { return *engine_; }
  StateStore& store() { return *store_; }
  // Runs `task` to its end on the engine's runtime; false if it failed.
  bool run(Task<void> task);

 private:
  BenchEngine(Runtime runtime, StateStore store);

  std::optional<Runtime> runtime_;
  std::optional<StateStore> store_;
  std::unique_ptr<SyncEngine> engine_;
};

}  // namespace vx::bench
