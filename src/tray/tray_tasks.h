// The tray's background tasks. Each runs on the runtime, holds what it needs
// by value, reports to the tray over the tray event channel and ends by
// itself; the tray keeps no handle to it.
#pragma once

#include <memory>

#include "auth/session_event.h"
#include "auth/token_manager.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/engine_messages.h"

namespace vx::tray {

// Signs in. On success logs "login completed for {email}" and asks the
// engine for a full pass (waiting for room in the command channel). On
// failure, a cancel included, logs "login failed: {error}" and sends
// LoggedOut and a "Login Failed" notification carrying the error's text.
Task<void> sign_in_task(std::shared_ptr<auth::TokenManager> tokens,
                        Sender<auth::SessionEvent> events, Sender<EngineCommand> commands);

// Cancels any sign-in, then sends LoggedOut, whether or not one was running.
Task<void> cancel_task(std::shared_ptr<auth::TokenManager> tokens,
                       Sender<auth::SessionEvent> events);

// Signs out; the manager reports LoggedOut and a "Logged Out" notification.
Task<void> sign_out_task(std::shared_ptr<auth::TokenManager> tokens,
                         Sender<auth::SessionEvent> events);

}  // namespace vx::tray
