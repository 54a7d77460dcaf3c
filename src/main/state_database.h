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

// True iff data_dir()/"sync.db" exists already (an earlier run made it).
// Creates nothing; a data dir that cannot be resolved counts as none.
bool state_database_exists();

}  // namespace vx
