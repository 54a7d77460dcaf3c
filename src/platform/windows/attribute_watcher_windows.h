// Attribute changes (pinning and unpinning) below a folder, from an
// overlapped ReadDirectoryChangesW over the whole tree on a thread of its own.
#pragma once

#include <memory>

#include "platform/attribute_watcher.h"

namespace vx::platform::windows {

std::shared_ptr<AttributeWatcher> make_directory_attribute_watcher();

}  // namespace vx::platform::windows
