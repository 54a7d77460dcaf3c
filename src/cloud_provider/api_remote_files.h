// RemoteFiles over the provider's own ApiClient: each call runs on the
// shared runtime while the platform thread waits for it.
#pragma once

#include <memory>

#include "api/api_client.h"
#include "cloud_provider/remote_files.h"
#include "runtime/runtime.h"

namespace vx::cloud_provider {

// REQUIRES: never called on one of the runtime's worker threads.
std::shared_ptr<RemoteFiles> make_api_remote_files(ApiClient client, RuntimeHandle runtime);

}  // namespace vx::cloud_provider
