// What the command line asks for.
#pragma once

#include <string>
#include <vector>

namespace vx {

// True iff any argument is exactly "--unregister". `args` excludes the
// program name; every other argument is ignored.
bool wants_unregister(const std::vector<std::string>& args);

}  // namespace vx
