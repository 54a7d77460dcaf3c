// The long-running thread that start-up adds beside the main thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "auth/session_event.h"
#include "auth/token_manager.h"
#include "error/result.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// "vellumox-engine": takes over `runtime`, runs the engine over the
// session of `tokens` (its notices go to `tray_events`) until it stops, then
// stops the token manager, waits for a refresh it has already sent (the
// service has rotated the pair: the answer must reach the store) and
// destroys the runtime. The caller joins the thread. The error says why the
// thread could not be created (the runtime is then destroyed).
Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs,
                                                     std::shared_ptr<auth::TokenManager> tokens,
                                                     Sender<auth::SessionEvent> tray_events);

}  // namespace vx
