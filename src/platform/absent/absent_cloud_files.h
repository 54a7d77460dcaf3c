// What a system without Cloud Files answers: nothing is supported,
// registered, connected, converted or watched. The Linux build always takes
// these; the Windows build takes them when cldapi.dll or one of its
// functions is missing.
#pragma once

#include <memory>

#include "platform/attribute_watcher.h"
#include "platform/cloud_files.h"
#include "platform/placeholder_conversion.h"
#include "platform/sync_root_manager.h"

namespace vx::platform {

std::shared_ptr<CloudFiles> make_absent_cloud_files();
std::shared_ptr<PlaceholderConverter> make_absent_placeholder_converter();
std::shared_ptr<AttributeWatcher> make_absent_attribute_watcher();
std::shared_ptr<SyncRootManager> make_absent_sync_root_manager();

}  // namespace vx::platform
