// The identifier under which the sync root is registered for this user.
#pragma once

#include <string>
#include <string_view>

#include "cloud_provider/provider_error.h"
#include "error/result.h"
#include "platform/user_sid.h"

namespace vx::cloud_provider {

inline constexpr std::string_view kProviderName = "Vellumox";

// "{provider}!{sid}!{account}" with an empty account, so the identifier
// ends with "!". REQUIRES: neither `provider` nor `sid` contains "!" and
// `provider` has at most 255 characters; a violation stops the process.
std::string make_sync_root_id(std::string_view provider, std::string_view sid);

// The identifier for the current user. Error: "failed to get current user
// SID".
Result<std::string, ProviderError> current_sync_root_id(platform::UserSidSource& sid_source);

}  // namespace vx::cloud_provider
