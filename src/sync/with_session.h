// Every request the engine makes carries the session's access token; one
// the service refuses is sent once more after a single renewal.
#pragma once

#include <optional>
#include <utility>

#include "error/sync_error.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Runs `request()` (a Task<SyncResult<T>>); on an authentication error asks
// the session to renew the refused token and runs it once more. nothing:
// the session is gone (LoginRequired has been reported), and the caller
// leaves its row for the next sign-in.
// REQUIRES: `request` may be called twice.
template <class Request>
auto with_session(SyncEngine& engine, Request request)
    -> Task<std::optional<typename decltype(request())::value_type>> {
  auto result = co_await request();
  if (result || !result.error().is_auth_error()) {
    co_return result;
  }
  // Named first: GCC 12 miscompiles a co_await in a condition.
  const bool renewed = co_await engine.refresh_api_token();
  if (!renewed) {
    co_return std::nullopt;
  }
  co_return co_await request();
}

}  // namespace vx
