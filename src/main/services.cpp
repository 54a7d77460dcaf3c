#include "main/services.h"

#include "log/log.h"
#include "main/worker_threads.h"
#include "runtime/block_on.h"
#include "sync/account_binding.h"
#include "sync/sync_engine.h"

namespace vx {
namespace {

constexpr std::size_t kCommandCapacity = 32;
constexpr std::size_t kStatusCapacity = 64;
constexpr std::size_t kTrayEventCapacity = 32;

Task<std::optional<auth::UserInfo>> current_user_of(std::shared_ptr<auth::TokenManager> tokens) {
  co_return tokens->current_user();
}

// The sign-in stored by an earlier run, if it is still live; the tray starts
// from it (signed in) or from the sign-in menu.
std::optional<auth::UserInfo> read_session(const RuntimeHandle& runtime,
                                           const std::shared_ptr<auth::TokenManager>& tokens) {
  auto user = block_on(runtime, current_user_of(tokens)).value_or(std::nullopt);
  if (!user) {
    log::info(log::kApp, "no active session \u2014 showing login menu");
    return std::nullopt;
  }
  log::info(log::kApp, "loaded existing session for {}", user->email);
  return user;
}

}  // namespace

ServiceFacilities system_facilities(const std::filesystem::path& executable) {
  return {platform::make_user_secret_store(), platform::make_desktop_launcher(),
          cloud_provider::system_provider_platform(executable), vfs::system_drive_platform()};
}

Result<Services, StartupFailure> start_services(const Config& config, const StateStore& store,
                                                ServiceFacilities facilities) {
  auto runtime = Runtime::start();
  if (!runtime) {
    return err(StartupFailure::fatal("failed to build async runtime", runtime.error()));
  }
  const RuntimeHandle handle = runtime->handle();

  auto tokens =
      auth::TokenManager::create(handle, {config.api_url, facilities.secrets, facilities.launcher});
  if (!tokens) {
    return err(StartupFailure::fatal("failed to create token manager", tokens.error()));
  }
  auto user = read_session(handle, *tokens);

  auto [command_tx, command_rx] = make_channel<EngineCommand>(handle, kCommandCapacity);
  auto [status_tx, status_rx] = make_channel<EngineStatus>(handle, kStatusCapacity);
  auto [event_tx, event_rx] = make_channel<auth::SessionEvent>(handle, kTrayEventCapacity);
  const CancellationToken shutdown(handle);

  // The provider serves the folder's files, so it too sees the session as
  // the folder's account does.
  auto mode = cloud_provider::ProviderMode::start(
      config, store, handle, std::make_shared<AccountBoundSession>(*tokens, store),
      std::move(facilities.provider), facilities.drives);

  EngineInputs inputs{
      config, store, std::move(command_rx), std::move(status_tx), shutdown, mode.cloud_filter()};
  auto engine =
      start_engine_thread(std::move(runtime).value(), std::move(inputs), *tokens, event_tx);
  if (!engine) {
    return err(StartupFailure::fatal("failed to spawn engine thread", engine.error()));
  }

  // The refresher is a task: the shutdown token ends it, and with it any
  // refresh or sign-in still waiting on the network.
  handle.spawn((*tokens)->run_refresh_loop(shutdown));

  return Services{handle,
                  std::move(tokens).value(),
                  std::move(user),
                  std::move(command_tx),
                  std::move(status_rx),
                  std::move(event_tx),
                  std::move(event_rx),
                  shutdown,
                  std::move(mode),
                  std::move(engine).value()};
}

void stop_services(Services& services) {
  services.shutdown.cancel();
  // The engine may still be finishing its last steps meanwhile.
  services.provider_mode.shutdown();
  if (services.engine_thread.joinable()) {
    services.engine_thread.join();
  }
}

}  // namespace vx
