// Reading the members of a JSON object. Each reader names the member it
// fails on: "missing member `name`" when a required member is absent,
// "member `name` must be <what it must be>" when it holds another kind of
// value. Optional members treat absent and null alike. Members not asked for
// are never looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "json/document.h"

namespace vx::json {

// "an object was expected" unless `value` is an object.
Result<void, std::string> expect_object(Value value);

// REQUIRES for the readers below: `object` is an object.

// Member `name` if present and not null, of any kind.
std::optional<Value> optional_member(Value object, std::string_view name);

Result<std::string, std::string> string_member(Value object, std::string_view name);
Result<std::optional<std::string>, std::string> optional_string_member(Value object,
                                                                       std::string_view name);
Result<bool, std::string> bool_member(Value object, std::string_view name);
// An integer in -2^63 ..= 2^63-1.
Result<std::int64_t, std::string> i64_member(Value object, std::string_view name);
// An integer in 0 ..= 2^64-1.
Result<std::uint64_t, std::string> u64_member(Value object, std::string_view name);
Result<std::optional<std::uint64_t>, std::string> optional_u64_member(Value object,
                                                                      std::string_view name);
Result<Value, std::string> object_member(Value object, std::string_view name);
// The items of an array, in order, of any kind.
Result<std::vector<Value>, std::string> array_member(Value object, std::string_view name);
// An array whose items are all strings.
Result<std::vector<std::string>, std::string> string_array_member(Value object,
                                                                  std::string_view name);

}  // namespace vx::json
