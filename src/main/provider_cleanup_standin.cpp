#include "main/provider_cleanup.h"

namespace vx {

// Stand-in until the Cloud Files provider is wired in: this build registers
// nothing, so there is nothing to remove.
Result<void, std::string> unregister_cloud_provider() {
  return {};
}

}  // namespace vx
