// Strict reading of JSON records: one value and nothing after it, no member
// named twice in one object, integers only where integers belong. Error texts
// name the member at fault but never quote the input, which may hold tokens.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx::auth::json {

using Json = nlohmann::json;

// The one JSON value in `text`; white space may surround it.
Result<Json, std::string> parse(std::string_view text);

// REQUIRES for the accessors: `object` is a JSON object. Unknown members are
// never looked at.

// Member `name`, which must be present and a string.
Result<std::string, std::string> string_member(const Json& object, const char* name);
// Member `name`, which must be present and an integer in 0 ..= 2^64-1.
Result<std::uint64_t, std::string> u64_member(const Json& object, const char* name);
// Member `name`, which must be present and an object.
Result<const Json*, std::string> object_member(const Json& object, const char* name);
// Member `name` if present and not null; then it must be a string.
Result<std::optional<std::string>, std::string> optional_string_member(const Json& object,
                                                                       const char* name);
// Member `name` if present and not null; then it must be as for u64_member.
Result<std::optional<std::uint64_t>, std::string> optional_u64_member(const Json& object,
                                                                      const char* name);

// "an object was expected" unless `value` is an object.
Result<void, std::string> expect_object(const Json& value);

}  // namespace vx::auth::json
