/*
 * Starts the engine on a named thread that owns the runtime and ends it in a fixed order: engine,
 * token manager, then runtime.
 */
#include "main/worker_threads.h"

#include <system_error>

#include "platform/thread_name.h"
#include "runtime/block_on.h"
#include "sync/engine_loop.h"

namespace vx {
namespace {

template <class Body>
Result<std::thread, std::string> start_thread(const char* name, Body body) {
  // std::thread reports a failed creation by throwing; here that becomes an error value.
  try {
    return std::thread([name, body = std::move(body)]() mutable {
      platform::set_thread_name(name);
      body();
    });
  } catch (const std::system_error& e) {
    return err(std::string(e.what()));
  }
}

}  // namespace

Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs,
                                                     std::shared_ptr<auth::TokenManager> tokens,
                                                     Sender<auth::SessionEvent> tray_events) {
  EngineEnvironment environment;
  // Copied, not moved: the thread needs its own reference to stop the manager after the engine has
  // consumed environment.
  environment.session = tokens;
  environment.notifications = std::move(tray_events);
  return start_thread("vellumox-engine", [runtime = std::move(runtime), inputs = std::move(inputs),
                                          environment = std::move(environment),
                                          tokens = std::move(tokens)]() mutable {
    // As a local it dies when the body ends; left as a capture, it would last until the closure is
    // destroyed.
    const Runtime owned = std::move(runtime);  // destroyed last, on this thread
    const RuntimeHandle handle = owned.handle();
    (void)block_on(handle, run_sync_engine(handle, std::move(inputs), std::move(environment)));
    tokens->stop();
    (void)block_on(handle, tokens->finish_refresh());
    // Captures outlive locals, so without this reset the thread's reference would be dropped only
    // after the runtime had gone.
    tokens.reset();
    // `owned` goes here: its workers end and every task still pending is
    // dropped.
  });
}

}  // namespace vx
