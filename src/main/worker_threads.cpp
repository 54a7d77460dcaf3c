#include "main/worker_threads.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "runtime/block_on.h"

namespace vx {
namespace {

// The name shows in process listings; the system keeps its first 15 bytes.
void name_this_thread(std::string name) {
  name.resize(std::min<std::size_t>(name.size(), 15));
  (void)pthread_setname_np(pthread_self(), name.c_str());
}

template <class Body>
Result<std::thread, std::string> start_thread(const char* name, Body body) {
  try {
    return std::thread([name, body = std::move(body)]() mutable {
      name_this_thread(name);
      body();
    });
  } catch (const std::system_error& e) {
    return err(std::string(e.what()));
  }
}

}  // namespace

Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs,
                                                     std::shared_ptr<auth::TokenManager> tokens,
                                                     Sender<auth::TrayEvent> tray_events) {
  EngineEnvironment environment;
  environment.session = tokens;
  environment.notifications = std::move(tray_events);
  return start_thread("vellumox-engine", [runtime = std::move(runtime), inputs = std::move(inputs),
                                          environment = std::move(environment),
                                          tokens = std::move(tokens)]() mutable {
    const Runtime owned = std::move(runtime);  // destroyed last, on this thread
    const RuntimeHandle handle = owned.handle();
    (void)block_on(handle, SyncEngine::run(handle, std::move(inputs), std::move(environment)));
    tokens->stop();
    (void)block_on(handle, tokens->finish_refresh());
    tokens.reset();
    // `owned` goes here: its workers end and every task still pending is
    // dropped.
  });
}

}  // namespace vx
