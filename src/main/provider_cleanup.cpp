#include "main/provider_cleanup.h"

#include "cloud_provider/provider_platform.h"
#include "cloud_provider/register.h"

namespace vx {

Result<void, std::string> unregister_cloud_provider() {
  // The program's path names only the icon of a registration being made.
  return cloud_provider::unregister_all(cloud_provider::system_provider_platform({}));
}

}  // namespace vx
