// Local changes are acted on only with a recent view of the service: an
// upload or a deletion decided on an old view could replace or remove a
// version another device made meanwhile, which the conflict rules keep once
// the poll has shown it.
#pragma once

#include <chrono>

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// How old the last poll may be for local changes to be sent on its view.
inline constexpr auto kFreshPollAge = std::chrono::seconds(5);

// True iff the change feed was read through within kFreshPollAge, reading
// it now when it was not. False: the service could not be asked, and no
// upload or deletion should go out until it can.
// REQUIRES: the engine outlives the task.
Task<bool> poll_if_stale(SyncEngine& engine);

}  // namespace vx
