/*
 * Builds a sync engine on a runtime and a migrated database of its own, then runs tasks on it.
 * Construction goes in stages, each of which turns a failure into an error text and stops:
 * runtime, store, migration, account, and last the engine, which is built from the runtime's
 * handle and the store. Tasks handed over later run on that same runtime while the calling thread
 * waits.
 */
#include "bench_engine.h"

#include <utility>

#include "config/config.h"
#include "fixed_session.h"
#include "runtime/block_on.h"
#include "runtime/channel.h"

namespace vx::bench {

BenchEngine::BenchEngine(Runtime runtime, StateStore store)
    : runtime_(std::move(runtime)), store_(std::move(store)) {}

// Tears down in the reverse of the building order: the engine was given the store and the
// runtime's handle, so it must go before either of them.
BenchEngine::~BenchEngine() {
  engine_.reset();
  store_.reset();
  runtime_.reset();
}

Result<std::unique_ptr<BenchEngine>, std::string> BenchEngine::create(const EngineSetup& setup) {
  auto runtime = Runtime::start();
  if (!runtime) {
    return err("cannot start the runtime: " + runtime.error());
  }
  auto store = StateStore::open(setup.database);
  if (!store) {
    return err("cannot open " + setup.database.string() + ": " + store.error().display());
  }
  if (auto migrated = store->migrate(); !migrated) {
    return err("cannot migrate " + setup.database.string() + ": " + migrated.error().display());
  }
  // The constructor is private, so std::make_unique could not call it. From here on `bench` owns
  // the runtime and the store, and an early return destroys both.
  std::unique_ptr<BenchEngine> bench(
      new BenchEngine(std::move(runtime).value(), std::move(store).value()));

  Config config;
  config.sync_folder = setup.sync_folder;
  config.api_url = setup.api_url;
  config.max_concurrency = setup.max_concurrency;
  // The folder belongs to the benchmark's account, so its token serves it.
  if (auto recorded = bench->store_->set_account({kBenchAccount, "bench@vellumox.test"});
      !recorded) {
    return err("cannot record the account: " + recorded.error().display());
  }
  auto [status, ignored_statuses] = make_channel<EngineStatus>(bench->runtime_->handle(), 32);
  EngineEnvironment environment;
  environment.session = std::make_shared<FixedSession>(setup.access_token);
  // The engine gets the store inside the heap object, whose address stays the same when `bench` is
  // returned.
  bench->engine_ = std::make_unique<SyncEngine>(bench->runtime_->handle(), config, *bench->store_,
                                                std::move(status), false, std::move(environment));
  return bench;
}

bool BenchEngine::run(Task<void> task) {
  return block_on(runtime_->handle(), std::move(task));
}

}  // namespace vx::bench
