// The JSON form of StoredCredentials and UserInfo: compact, members in a
// fixed order, both optional profile members always written (null if absent).
#pragma once

#include <string>
#include <string_view>

#include "auth/credentials.h"
#include "error/result.h"
#include "json/document.h"

namespace vx::auth {

// Compact JSON text. Fails iff a text member is not valid UTF-8.
Result<std::string, std::string> credentials_to_json(const StoredCredentials& credentials);

// Reads a whole StoredCredentials text strictly (see json/document.h): all
// five members required, unknown members skipped.
Result<StoredCredentials, std::string> credentials_from_json(std::string_view text);

// Reads a UserInfo object: id, email and name required; practice_name and
// avatar_url may be absent or null.
Result<UserInfo, std::string> user_info_from_json(json::Value value);

}  // namespace vx::auth
