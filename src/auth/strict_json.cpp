/*
 * Wraps nlohmann's parser and lookups so that malformed records come back as error texts instead
 * of exceptions. parse reads the whole text and, through a callback, also notices repeated member
 * names, which the library itself accepts. The accessors then check presence and type before
 * converting, so the conversions do not throw. Parser messages are trimmed or replaced on the way
 * out, because they can repeat the input.
 */
#include "auth/strict_json.h"

#include <set>
#include <vector>

namespace vx::auth::json {
namespace {

// nlohmann's parse messages end in "; last read: '<input>'", which could
// carry part of a secret; keep only the position and the reason.
std::string describe_parse_error(const nlohmann::json::parse_error& e) {
  std::string text = e.what();
  if (const auto start = text.find("] "); start != std::string::npos) {
    text.erase(0, start + 2);
  }
  if (const auto quote = text.find("; last read:"); quote != std::string::npos) {
    text.erase(quote);
  }
  return text;
}

std::string missing(const char* name) {
  return std::string("missing member `") + name + "`";
}

std::string wrong_type(const char* name, const char* expected) {
  return std::string("member `") + name + "` must be " + expected;
}

}  // namespace

Result<Json, std::string> parse(std::string_view text) {
  // One set of member names per object being read, innermost last.
  std::vector<std::set<std::string>> open_objects;
  // Only the first repeated name is kept. It is reported after parsing, so a syntax error further
  // on takes precedence.
  std::optional<std::string> duplicate;
  const auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // A set per object lets the same name recur at different levels: {"id":1,"user":{"id":2}}
        // passes, while {"id":1,"id":2} does not.
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        // back() is valid because a key event comes only inside an object, after its object_start
        // has pushed a set.
        if (!open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // False would make the parser drop the element; keeping everything also keeps the start and
    // end events paired, which the stack relies on.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), check);
  } catch (const nlohmann::json::parse_error& e) {
    // This handler must stay ahead of the next one, whose type is the base class of parse_error.
    return err(describe_parse_error(e));
  } catch (const nlohmann::json::exception&) {
    // Reached for instance by 1e999, which overflows as out_of_range. That message quotes the
    // number, so a fixed text replaces it.
    return err(std::string("unreadable JSON"));
  }
  if (duplicate) {
    return err("duplicate member `" + *duplicate + "`");
  }
  return value;
}

Result<std::string, std::string> string_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) {
    return err(missing(name));
  }
  if (!it->is_string()) {
    return err(wrong_type(name, "a string"));
  }
  return it->get<std::string>();
}

Result<std::uint64_t, std::string> u64_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) {
    return err(missing(name));
  }
  // Negative integers parse as number_integer, fractions and integers beyond
  // 64 bits as number_float: only number_unsigned is acceptable.
  if (!it->is_number_unsigned()) {
    // 900.0 is refused as well, although its value is whole.
    return err(wrong_type(name, "a non-negative 64-bit integer"));
  }
  return it->get<std::uint64_t>();
}

Result<const Json*, std::string> object_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) {
    return err(missing(name));
  }
  if (!it->is_object()) {
    return err(wrong_type(name, "an object"));
  }
  // Points into `object` rather than at a copy, so it is valid only while that value lives
  // unchanged.
  return &*it;
}

Result<std::optional<std::string>, std::string> optional_string_member(const Json& object,
                                                                       const char* name) {
  const auto it = object.find(name);
  // Absent and null give the same empty result; a present value of the wrong type is still an
  // error, not treated as absent.
  if (it == object.end() || it->is_null()) {
    return std::optional<std::string>();
  }
  if (!it->is_string()) {
    return err(wrong_type(name, "a string or null"));
  }
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::optional<std::uint64_t>, std::string> optional_u64_member(const Json& object,
                                                                      const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    return std::optional<std::uint64_t>();
  }
  // As in u64_member, -1 and 1.5 are refused.
  if (!it->is_number_unsigned()) {
    return err(wrong_type(name, "a non-negative 64-bit integer or null"));
  }
  return std::optional<std::uint64_t>(it->get<std::uint64_t>());
}

Result<void, std::string> expect_object(const Json& value) {
  // Without this check a caller handing over an array would be told of a missing member, since
  // find on a non-object returns end().
  if (!value.is_object()) {
    return err(std::string("an object was expected"));
  }
  return {};
}

}  // namespace vx::auth::json
