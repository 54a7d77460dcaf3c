// An opened file as the input stream an upload sends its body from.
#pragma once

#include <istream>
#include <memory>

#include "platform/tree_folder.h"

namespace vx {

// Reads `file` from where it stands to its end. A read that fails ends the
// stream early, as the end of the file would: the sender, which knows the
// size it announced, takes a short body for the failure it is.
std::unique_ptr<std::istream> stream_of(platform::OpenedFile file);

}  // namespace vx
