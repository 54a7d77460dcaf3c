#include "main/worker_threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "auth/credential_store.h"
#include "platform/secret_store.h"
#include "runtime/block_on.h"
#include "sync/credential_access.h"
#include "sync/engine_thread.h"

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

Result<std::thread, std::string> start_engine_thread(Runtime runtime, EngineInputs inputs) {
  EngineEnvironment environment;
  environment.credentials =
      credential_access_over(auth::CredentialStore(platform::make_user_secret_store()));
  return start_thread("vellumox-engine", [runtime = std::move(runtime), inputs = std::move(inputs),
                                          environment = std::move(environment)]() mutable {
    run_engine_thread(std::move(runtime), std::move(inputs), std::move(environment));
  });
}

Result<void, std::string> start_token_thread(const RuntimeHandle& runtime,
                                             std::shared_ptr<auth::TokenManager> tokens) {
  auto thread = start_thread("vellumox-token-refresh", [runtime, tokens = std::move(tokens)] {
    (void)block_on(runtime, tokens->run_refresh_loop());
    // The loop ends only when shutdown has destroyed the runtime. The thread
    // then waits for the process to end, still holding the manager, so the
    // manager is never torn down while the main thread is finishing.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(24));
    }
  });
  if (!thread) {
    return err(std::move(thread).error());
  }
  thread->detach();
  return {};
}

}  // namespace vx
