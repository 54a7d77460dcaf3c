/*
 * Sets up logging, removes the provider registration and reports progress on standard error,
 * turning each outcome into an exit status.
 */
#include "main/cleanup_mode.h"

#include <fmt/format.h>

#include <cstdio>

#include "main/exit_status.h"
#include "main/logging_setup.h"
#include "main/provider_cleanup.h"

namespace vx {

int run_cleanup_mode() {
  auto logging = init_logging();
  if (!logging) {
    fmt::print(stderr, "initializing rolling file appender failed: {}\n", logging.error());
    return kExitFatal;
  }
  // Kept until return so that any log file guard outlives the removal and its records.
  const auto log_guard = std::move(logging).value();
  fmt::print(stderr, "unregistering cloud provider...\n");
  if (auto removed = unregister_cloud_provider(); !removed) {
    fmt::print(stderr, "failed to unregister: {}\n", removed.error());
    return kExitRefused;
  }
  fmt::print(stderr, "cloud provider unregistered successfully\n");
  return kExitOk;
}

}  // namespace vx
