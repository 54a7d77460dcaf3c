// Strict reading of JSON request bodies: one object, no repeated member, each
// member of the exact JSON type the protocol gives it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"

namespace vx::devserver {

using nlohmann::json;

// The body as one JSON object; refused when it is not JSON, holds anything
// after the value, repeats a member at any depth, or is not an object.
Outcome<json> parse_json_object(std::string_view text);

// Reads members of one object, remembering the first refusal. Members not
// asked for are ignored.
class Members {
 public:
  explicit Members(const json& object) : object_(object) {}

  // Required string.
  std::string text(const char* name);
  // Absent or null gives nothing; anything but a string is refused.
  std::optional<std::string> optional_text(const char* name);
  // Required integer in 0..INT64_MAX; a number with a fraction or an
  // exponent is refused.
  std::int64_t count(const char* name);
  // Optional integer in the same range.
  std::optional<std::int64_t> optional_count(const char* name);
  // Optional boolean.
  bool flag(const char* name, bool fallback);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const json* find(const char* name) const;
  void refuse(std::string reason);

  const json& object_;
  std::string error_;
};

// Serialises without throwing; invalid UTF-8 (which input checks keep out)
// would be replaced.
std::string to_text(const json& value);

// Appends `text` as a JSON string, quoted and escaped, to `out`: for answers
// written row by row instead of built as one document.
// REQUIRES: `text` is valid UTF-8 (as every stored name is).
void append_json_string(std::string& out, std::string_view text);

}  // namespace vx::devserver
