// Start-up's database step.
#pragma once

#include "db/state_store.h"
#include "error/result.h"
#include "main/startup_failure.h"

namespace vx {

// Opens data_dir()/"sync.db" and brings its schema up to date. Fails with
// the fatal line of the step that failed: "cannot resolve data dir",
// "cannot open database" or "database migration failed".
Result<StateStore, StartupFailure> open_state_database();

}  // namespace vx
