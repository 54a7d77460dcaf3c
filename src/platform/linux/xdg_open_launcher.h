// The Linux launcher with its opener program named, so tests can put a
// recording program in the place of xdg-open.
#pragma once

#include <memory>
#include <string>

#include "platform/launcher.h"

namespace vx::platform {

// A launcher that starts `program` (looked up in PATH) with the target as its
// only argument.
std::unique_ptr<Launcher> make_xdg_open_launcher(std::string program);

}  // namespace vx::platform
