// Runs tasks side by side and waits for all of them.
#pragma once

#include <vector>

#include "runtime/runtime.h"

namespace vx {

// Starts every task on `runtime` and completes once all have ended. A task
// that ends by an exception is logged and counts as ended.
// REQUIRES: everything the tasks refer to outlives the await.
Task<void> join_all(const RuntimeHandle& runtime, std::vector<Task<void>> tasks);

}  // namespace vx
