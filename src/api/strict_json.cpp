/*
 * Parses text with nlohmann::json while a callback watches for repeated member names, then reads
 * typed members out of the parsed objects. The readers look a member up through required_member or
 * optional_member and test the type the parser gave it before taking the value. Nothing is
 * converted between types, so the string "5" is not accepted as a number.
 */
#include "api/strict_json.h"

#include <limits>
#include <set>
#include <vector>

namespace vx {
namespace {

std::string quoted_name(std::string_view name) {
  return "`" + std::string(name) + "`";
}

// The pointer leads into `object` and is valid only while that object lives unchanged. A null
// member counts as present here, so a required reader reports it as an invalid type, not as a
// missing field.
Result<const nlohmann::json*, std::string> required_member(const nlohmann::json& object,
                                                           std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return err("missing field " + quoted_name(name));
  }
  return &*found;
}

// nlohmann's parse messages end in "; last read: '<input>'", and the input
// may be a token pair: keep the position and the reason only.
std::string describe_parse_error(const nlohmann::json::exception& e) {
  std::string text = e.what();
  if (const auto quote = text.find("; last read:"); quote != std::string::npos) {
    text.erase(quote);
  }
  return text;
}

std::string type_error(std::string_view name, std::string_view expected) {
  return "invalid type for " + quoted_name(name) + ": expected " + std::string(expected);
}

}  // namespace

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  // Objects being parsed, innermost last, with the member names seen so far.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  // nlohmann::json accepts a repeated name without an error, so repeats have to be noticed while
  // parsing. Each object has its own set: {"a":1,"b":{"a":2}} passes because the inner "a" goes
  // into a new set, while in {"a":1,"a":2} the second insert fails and "a" is recorded.
  const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) {
      open_objects.emplace_back();
    } else if (event == Event::object_end && !open_objects.empty()) {
      open_objects.pop_back();
    } else if (event == Event::key && !open_objects.empty()) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (!open_objects.back().insert(name).second && duplicate.empty()) {
        duplicate = name;
      }
    }
    // True keeps the parsed element; false would drop it from the result. Parsing goes on after a
    // repeat, so a syntax error further on is reported in its place.
    return true;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch);
    if (!duplicate.empty()) {
      return err("duplicate field " + quoted_name(duplicate));
    }
    return value;
  } catch (const nlohmann::json::exception& e) {
    return err(describe_parse_error(e));
  }
}

const nlohmann::json* optional_member(const nlohmann::json& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) {
    return nullptr;
  }
  return &*found;
}

Result<std::string, std::string> required_string(const nlohmann::json& object,
                                                 std::string_view name) {
  VX_TRY_ASSIGN(const nlohmann::json* member, required_member(object, name));
  if (!member->is_string()) {
    return err(type_error(name, "a string"));
  }
  return member->get<std::string>();
}

Result<std::optional<std::string>, std::string> optional_string(const nlohmann::json& object,
                                                                std::string_view name) {
  const nlohmann::json* member = optional_member(object, name);
  // Only a missing or null member gives an empty optional; a member holding "" is returned as a
  // present, empty string.
  if (member == nullptr) {
    return std::optional<std::string>();
  }
  if (!member->is_string()) {
    return err(type_error(name, "a string or null"));
  }
  return std::optional<std::string>(member->get<std::string>());
}

Result<bool, std::string> required_bool(const nlohmann::json& object, std::string_view name) {
  VX_TRY_ASSIGN(const nlohmann::json* member, required_member(object, name));
  if (!member->is_boolean()) {
    return err(type_error(name, "a boolean"));
  }
  return member->get<bool>();
}

Result<std::int64_t, std::string> required_i64(const nlohmann::json& object,
                                               std::string_view name) {
  VX_TRY_ASSIGN(const nlohmann::json* member, required_member(object, name));
  // Only integer literals: 12.0 and 1e3 are parsed as floating point.
  if (member->is_number_unsigned()) {
    const auto value = member->get<std::uint64_t>();
    // 9223372036854775807 passes and 9223372036854775808 is refused; without this test the cast
    // would turn the latter into a negative number.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return err(type_error(name, "a signed 64-bit integer"));
    }
    return static_cast<std::int64_t>(value);
  }
  // is_number_integer() is also true for unsigned values, so the unsigned case has to be handled
  // first. What arrives here is a negative literal; one below the signed 64-bit range was parsed
  // as floating point and falls through to the error.
  if (member->is_number_integer()) {
    return member->get<std::int64_t>();
  }
  return err(type_error(name, "an integer"));
}

Result<std::uint64_t, std::string> required_u64(const nlohmann::json& object,
                                                std::string_view name) {
  VX_TRY_ASSIGN(const nlohmann::json* member, required_member(object, name));
  // The parser stores -1 as signed, and 1.0 or 18446744073709551616 as floating point, so this one
  // test refuses all three.
  if (!member->is_number_unsigned()) {
    return err(type_error(name, "an unsigned integer"));
  }
  return member->get<std::uint64_t>();
}

Result<std::optional<std::uint64_t>, std::string> optional_u64(const nlohmann::json& object,
                                                               std::string_view name) {
  // Absence is settled first, so required_u64 can then fail only because of the member's type.
  if (optional_member(object, name) == nullptr) {
    return std::optional<std::uint64_t>();
  }
  VX_TRY_ASSIGN(const std::uint64_t value, required_u64(object, name));
  return std::optional<std::uint64_t>(value);
}

}  // namespace vx
