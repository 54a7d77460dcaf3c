// Start-up steps 9 to 16: everything that runs beside the tray. The runtime,
// the token manager with the session found at start and its refresher task,
// the channels between tray, engine and background tasks, the shutdown
// token, the provider mode and the engine thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "auth/session_event.h"
#include "auth/token_manager.h"
#include "cloud_provider/provider_mode.h"
#include "cloud_provider/provider_platform.h"
#include "config/config.h"
#include "db/state_store.h"
#include "error/result.h"
#include "main/startup_failure.h"
#include "platform/launcher.h"
#include "platform/secret_store.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/engine_messages.h"
#include "vfs/legacy_drive.h"

namespace vx {

// The platform facilities the services run on; start-up takes the system's,
// tests their own.
struct ServiceFacilities {
  std::shared_ptr<platform::SecretStore> secrets;
  std::shared_ptr<platform::Launcher> launcher;
  cloud_provider::ProviderPlatform provider;
  vfs::DrivePlatform drives;
};

// The system's facilities; `executable` is the running program, which the
// provider names as the sync root's icon.
ServiceFacilities system_facilities(const std::filesystem::path& executable);

struct Services {
  // The runtime itself belongs to the engine thread, which destroys it when
  // the engine has stopped.
  RuntimeHandle runtime;
  std::shared_ptr<auth::TokenManager> tokens;
  std::optional<auth::UserInfo> user;  // the live stored sign-in found at start
  Sender<EngineCommand> commands;      // the first sender, kept until shutdown
  Receiver<EngineStatus> status;       // for the tray
  // The tray event channel: the engine and the tray's tasks send, the tray
  // receives.
  Sender<auth::SessionEvent> tray_events;
  Receiver<auth::SessionEvent> tray_event_receiver;
  CancellationToken shutdown;  // also ends the token refresher
  cloud_provider::ProviderMode provider_mode;
  std::thread engine_thread;  // joined by stop_services
};

// Runs steps 9 to 16 for `config`. On failure nothing of it keeps running
// except a provider mode that the failure's unwinding takes down.
Result<Services, StartupFailure> start_services(const Config& config, const StateStore& store,
                                                ServiceFacilities facilities);

// Shutdown steps 2 to 4: cancels the shutdown token (the engine and the
// token refresher observe it), takes the provider mode down, then waits for
// the engine thread, which destroys the runtime once the engine has stopped
// and the token manager's refresh already sent, if any, has been stored.
// Afterwards no thread of the services runs.
void stop_services(Services& services);

}  // namespace vx
