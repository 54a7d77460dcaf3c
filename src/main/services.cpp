#include "main/services.h"

#include "cloud_provider/provider_platform.h"
#include "log/log.h"
#include "main/worker_threads.h"
#include "platform/launcher.h"
#include "platform/secret_store.h"
#include "runtime/block_on.h"
#include "sync/sync_engine.h"
#include "vfs/legacy_drive.h"

namespace vx {
namespace {

constexpr std::size_t kCommandCapacity = 32;
constexpr std::size_t kStatusCapacity = 64;

Task<std::optional<auth::UserInfo>> current_user_of(std::shared_ptr<auth::TokenManager> tokens) {
  co_return tokens->current_user();
}

Task<std::optional<auth::StoredCredentials>> credentials_of(
    std::shared_ptr<auth::TokenManager> tokens) {
  co_return tokens->current_credentials();
}

// Steps 11 and 12: the live stored sign-in, whose tokens go into the
// engine's copy of the configuration.
std::optional<auth::UserInfo> read_session(const RuntimeHandle& runtime,
                                           const std::shared_ptr<auth::TokenManager>& tokens,
                                           Config& engine_config) {
  auto user = block_on(runtime, current_user_of(tokens)).value_or(std::nullopt);
  if (!user) {
    log::info(log::kApp, "no active session \u2014 showing login menu");
    return std::nullopt;
  }
  log::info(log::kApp, "loaded existing session for {}", user->email);
  if (auto credentials = block_on(runtime, credentials_of(tokens)).value_or(std::nullopt)) {
    engine_config.access_token = credentials->access_token;
    engine_config.refresh_token = credentials->refresh_token;
  }
  return user;
}

}  // namespace

Result<Services, StartupFailure> start_services(const Config& config, const StateStore& store,
                                                const std::filesystem::path& executable) {
  auto runtime = Runtime::start();
  if (!runtime) {
    return err(StartupFailure::fatal("failed to build async runtime", runtime.error()));
  }
  const RuntimeHandle handle = runtime->handle();

  auto tokens = auth::TokenManager::create(
      handle,
      {config.api_url, platform::make_user_secret_store(), platform::make_desktop_launcher()});
  if (!tokens) {
    return err(StartupFailure::fatal("failed to create token manager", tokens.error()));
  }

  Config engine_config = config;
  auto user = read_session(handle, *tokens, engine_config);

  auto [command_tx, command_rx] = make_channel<EngineCommand>(handle, kCommandCapacity);
  auto [status_tx, status_rx] = make_channel<EngineStatus>(handle, kStatusCapacity);
  const CancellationToken shutdown(handle);

  auto mode = cloud_provider::ProviderMode::start(
      engine_config, store, handle, cloud_provider::system_provider_platform(executable),
      vfs::system_drive_platform());

  EngineInputs inputs{engine_config,        store,    std::move(command_rx),
                      std::move(status_tx), shutdown, mode.cloud_filter()};
  auto engine = start_engine_thread(std::move(runtime).value(), std::move(inputs));
  if (!engine) {
    return err(StartupFailure::fatal("failed to spawn engine thread", engine.error()));
  }

  if (auto refresher = start_token_thread(handle, *tokens); !refresher) {
    // The engine thread must not outlive its handle.
    shutdown.cancel();
    engine->join();
    return err(StartupFailure::fatal("failed to spawn token refresh thread", refresher.error()));
  }

  return Services{handle,
                  std::move(tokens).value(),
                  std::move(user),
                  std::move(command_tx),
                  std::move(status_rx),
                  shutdown,
                  std::move(mode),
                  std::move(engine).value()};
}

}  // namespace vx
