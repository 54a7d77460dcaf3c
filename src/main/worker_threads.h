// The two long-running threads that start-up adds beside the main thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "auth/token_manager.h"
#include "error/result.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// "vellumox-engine": takes over `runtime`, runs the engine until it stops,
// then destroys the runtime. The caller joins the thread. The error says
// why the thread could not be created (the runtime is then destroyed).
Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs);

// "vellumox-token-refresh": keeps the session's access token fresh for the
// life of the process. Detached: it is never joined.
Result<void, std::string> start_token_thread(const RuntimeHandle& runtime,
                                             std::shared_ptr<auth::TokenManager> tokens);

}  // namespace vx
