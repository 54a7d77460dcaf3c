#include "bench_engine.h"

#include <string_view>
#include <utility>

#include "config/config.h"
#include "runtime/block_on.h"
#include "runtime/channel.h"
#include "sync/credential_access.h"

namespace vx::bench {
namespace {

// A sign-in that lives only in the engine's API client.
class NoStoredCredentials : public CredentialAccess {
 public:
  Result<std::optional<auth::StoredCredentials>, std::string> load() override {
    return std::optional<auth::StoredCredentials>{};
  }
  Result<void, std::string> update_tokens(std::string_view, std::string_view) override {
    return {};
  }
};

}  // namespace

BenchEngine::BenchEngine(Runtime runtime, StateStore store)
    : runtime_(std::move(runtime)), store_(std::move(store)) {}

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
  std::unique_ptr<BenchEngine> bench(
      new BenchEngine(std::move(runtime).value(), std::move(store).value()));

  Config config;
  config.sync_folder = setup.sync_folder;
  config.api_url = setup.api_url;
  config.max_concurrency = setup.max_concurrency;
  config.access_token = setup.access_token;
  config.refresh_token = setup.refresh_token;
  auto [status, ignored_statuses] = make_channel<EngineStatus>(bench->runtime_->handle(), 32);
  EngineEnvironment environment;
  environment.credentials = std::make_shared<NoStoredCredentials>();
  bench->engine_ = std::make_unique<SyncEngine>(bench->runtime_->handle(), config, *bench->store_,
                                                std::move(status), false, std::move(environment));
  return bench;
}

bool BenchEngine::run(Task<void> task) {
  return block_on(runtime_->handle(), std::move(task));
}

}  // namespace vx::bench
