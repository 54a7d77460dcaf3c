// The body of the "vellumox-engine" thread.
#pragma once

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Takes over the runtime, runs SyncEngine::run on it and blocks until the
// engine stops; then destroys the runtime (its workers end and every task
// still pending is dropped). Start-up calls this on the engine thread with
// the token manager as `environment.session`.
// REQUIRES: not called on a runtime worker thread.
void run_engine_thread(Runtime runtime, EngineInputs inputs, EngineEnvironment environment);

}  // namespace vx
