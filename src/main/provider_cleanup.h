// Removal of the Cloud Files registration: the sync root and the Explorer
// navigation-pane entries.
#pragma once

#include <string>

#include "error/result.h"

namespace vx {

// Removes whatever registration a previous run left; succeeds when there is
// nothing to remove. The error is the text shown after "failed to unregister: ".
Result<void, std::string> unregister_cloud_provider();

}  // namespace vx
