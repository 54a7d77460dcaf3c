/*
 * Turns request text into a checked JSON object, reads typed members from it, and writes JSON text
 * back out. `parse_json_object` comes first; `Members` then looks up one member at a time and
 * keeps only the first refusal. Its getters return a placeholder or nothing after a refusal, so
 * callers must ask `ok()` before they use the values read.
 */
#include "json_body.h"

#include <limits>
#include <set>
#include <vector>

namespace vx::devserver {

Outcome<json> parse_json_object(std::string_view text) {
  // One set of names per open object, innermost last. {"a":{"a":1}} therefore passes, while
  // {"a":1,"a":2} is refused. This has to happen during the parse, because the finished value
  // holds one entry per name.
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  auto on_event = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty())
          open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
          repeated = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // Returning true keeps the value; false would drop it from the result.
    return true;
  };
  json value = json::parse(text.begin(), text.end(), on_event, /*allow_exceptions=*/false);
  if (value.is_discarded())
    return Outcome<json>::refused("body is not valid JSON");
  if (!repeated.empty())
    return Outcome<json>::refused("member \"" + repeated + "\" repeated");
  if (!value.is_object())
    return Outcome<json>::refused("body must be a JSON object");
  return value;
}

// The pointer refers into the object given to the constructor, which must outlive this reader.
const json* Members::find(const char* name) const {
  const auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

void Members::refuse(std::string reason) {
  // An empty `error_` is what `ok()` reports as success, so a reason must never be empty.
  if (error_.empty())
    error_ = std::move(reason);
}

std::string Members::text(const char* name) {
  const json* v = find(name);
  if (v == nullptr) {
    refuse(std::string("missing member \"") + name + "\"");
    return {};
  }
  if (!v->is_string()) {
    refuse(std::string("member \"") + name + "\" must be a string");
    return {};
  }
  return v->get<std::string>();
}

std::optional<std::string> Members::optional_text(const char* name) {
  const json* v = find(name);
  if (v == nullptr || v->is_null())
    return std::nullopt;
  if (!v->is_string()) {
    refuse(std::string("member \"") + name + "\" must be a string or null");
    return std::nullopt;
  }
  return v->get<std::string>();
}

// Unlike `optional_text`, an explicit null is refused here.
std::optional<std::int64_t> Members::optional_count(const char* name) {
  const json* v = find(name);
  if (v == nullptr)
    return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= kMax) {
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  }
  // Unsigned values above INT64_MAX reach this line too. Converted to signed they turn negative,
  // 18446744073709551615 into -1 for example, and are refused.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
    return v->get<std::int64_t>();
  refuse(std::string("member \"") + name + "\" must be a non-negative integer");
  return std::nullopt;
}

std::int64_t Members::count(const char* name) {
  // Absence is tested first because `optional_count` accepts a missing member silently.
  if (find(name) == nullptr) {
    refuse(std::string("missing member \"") + name + "\"");
    return 0;
  }
  return optional_count(name).value_or(0);
}

bool Members::flag(const char* name, bool fallback) {
  const json* v = find(name);
  if (v == nullptr)
    return fallback;
  if (!v->is_boolean()) {
    refuse(std::string("member \"") + name + "\" must be a boolean");
    return fallback;
  }
  return v->get<bool>();
}

std::string to_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace vx::devserver
