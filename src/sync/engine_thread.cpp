/*
 * Blocks the calling thread on the engine's task, with the runtime parameter alive until that
 * returns.
 */
#include "sync/engine_thread.h"

#include <utility>

#include "runtime/block_on.h"

namespace vx {

void run_engine_thread(Runtime runtime, EngineInputs inputs, EngineEnvironment environment) {
  const RuntimeHandle handle = runtime.handle();
  (void)block_on(handle, SyncEngine::run(handle, std::move(inputs), std::move(environment)));
}

}  // namespace vx
