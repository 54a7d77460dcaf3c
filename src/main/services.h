// Start-up steps 9 to 16: everything that runs beside the tray. The runtime,
// the token manager with the session found at start, the channels between
// tray and engine, the shutdown token, the provider mode, and the engine and
// token-refresh threads.
#pragma once

#include <memory>
#include <optional>
#include <thread>

#include "auth/token_manager.h"
#include "cloud_provider/provider_mode.h"
#include "config/config.h"
#include "db/state_store.h"
#include "error/result.h"
#include "main/startup_failure.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/engine_messages.h"

namespace vx {

struct Services {
  // The runtime itself belongs to the engine thread, which destroys it when
  // the engine has stopped.
  RuntimeHandle runtime;
  std::shared_ptr<auth::TokenManager> tokens;
  std::optional<auth::UserInfo> user;  // the live stored sign-in found at start
  Sender<EngineCommand> commands;      // the first sender, kept until shutdown
  Receiver<EngineStatus> status;       // for the tray
  CancellationToken shutdown;
  cloud_provider::ProviderMode provider_mode;
  std::thread engine_thread;  // joined by shutdown
};

// Runs steps 9 to 16 for `config` (which carries no tokens). `executable` is
// the running program, which the provider names as the sync root's icon.
// On failure nothing of it keeps running except a provider mode that the
// failure's unwinding takes down.
Result<Services, StartupFailure> start_services(const Config& config, const StateStore& store,
                                                const std::filesystem::path& executable);

}  // namespace vx
