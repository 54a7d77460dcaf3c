// The folder of each sync root this user registered, by id, in the user's
// registry (HKCU\Software\Vellumox\SyncRoots, one text value per id).
#pragma once

#include <memory>

#include "platform/cloud_filter/cloud_filter_sync_roots.h"

namespace vx::platform::windows {

std::shared_ptr<cf::SyncRootPaths> make_registry_sync_root_paths();

// True iff the user opted in to Cloud Files (VELLUMOX_CLOUD_FILES=1). Our
// declarations of the Cloud Filter API rest on facts its reference leaves
// open; until a Windows run has confirmed them, the sync root is only used
// on request and everyone else gets the drive letter.
bool cloud_files_opted_in();

}  // namespace vx::platform::windows
