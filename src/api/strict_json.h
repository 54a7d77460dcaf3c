// Strict JSON reading: nlohmann::json parsing plus the checks the service's
// records need (no member twice, integers without fraction or exponent).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx {

// Parses exactly one JSON value (whitespace around it allowed). Fails on
// syntax errors, invalid UTF-8, trailing data, and an object that names a
// member twice. The error text never quotes the input, which may hold tokens.
Result<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// Member readers for an object. "Required" fails when the member is missing
// or of another type; "optional" treats missing and null alike as absent.
// Error texts name the member, e.g. "missing field `changed`".
// REQUIRES: object.is_object().
const nlohmann::json* optional_member(const nlohmann::json& object, std::string_view name);
Result<std::string, std::string> required_string(const nlohmann::json& object,
                                                 std::string_view name);
Result<std::optional<std::string>, std::string> optional_string(const nlohmann::json& object,
                                                                std::string_view name);
Result<bool, std::string> required_bool(const nlohmann::json& object, std::string_view name);
// An integer in the signed 64-bit range written without fraction or exponent.
Result<std::int64_t, std::string> required_i64(const nlohmann::json& object, std::string_view name);
// As above, in the unsigned 64-bit range.
Result<std::uint64_t, std::string> required_u64(const nlohmann::json& object,
                                                std::string_view name);
Result<std::optional<std::uint64_t>, std::string> optional_u64(const nlohmann::json& object,
                                                               std::string_view name);

}  // namespace vx
