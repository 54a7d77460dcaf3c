// The long-running thread that start-up adds beside the main thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "api/session_access.h"
#include "auth/tray_event.h"
#include "error/result.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// "vellumox-engine": takes over `runtime`, runs the engine over `session`
// (its notices go to `tray_events`) until it stops, then destroys the
// runtime. The caller joins the thread. The error says why the thread could
// not be created (the runtime is then destroyed).
Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs,
                                                     std::shared_ptr<SessionAccess> session,
                                                     Sender<auth::TrayEvent> tray_events);

}  // namespace vx
