// The engine's main task, which the engine thread runs until the process
// quits.
#pragma once

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Builds the engine state, watches the sync folder, runs the initial pass,
// then serves the shutdown token, commands, watcher batches and poll ticks
// until the token is cancelled or Shutdown arrives. Returns when the engine
// has stopped.
Task<void> run_sync_engine(RuntimeHandle runtime, EngineInputs inputs, EngineEnvironment env);

}  // namespace vx
