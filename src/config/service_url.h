// The rule for the service's addresses in config.toml: tokens travel only
// over TLS, so plain http is accepted only where nothing leaves the machine.
#pragma once

#include <string_view>

#include "error/sync_error.h"

namespace vx {

// Accepts an https:// address with a host, and an http:// address whose host
// is a loopback one (127.0.0.0/8, ::1, localhost); the scheme's case does
// not matter. Anything else fails with Config naming `key`.
SyncResult<void> check_service_url(std::string_view key, std::string_view url);

}  // namespace vx
