/*
 * Looks up one member of a parsed object and tests its kind before converting it, so an unexpected
 * document comes back as an error text, not as a library exception. Each reader unwraps the Value
 * to the parser's node, finds the member through `required` or `optional`, checks the kind, then
 * copies the content out or wraps the node as a new Value. Strings, numbers and booleans are
 * copies that outlive the Document; a returned Value still points into its tree.
 */
#include "json/members.h"

#include <limits>

#include "json/node.h"

namespace vx::json {
namespace {

using detail::Access;
using detail::Node;

std::string missing(std::string_view name) {
  return "missing member `" + std::string(name) + "`";
}

std::string wrong_kind(std::string_view name, std::string_view expected) {
  return "member `" + std::string(name) + "` must be " + std::string(expected);
}

// The pointer leads into the Document's tree and is good only while that Document lives. A member
// holding null counts as present here; the caller's kind test refuses it.
Result<const Node*, std::string> required(Value object, std::string_view name) {
  const Node& node = Access::node(object);
  const auto found = node.find(name);
  if (found == node.end()) {
    return err(missing(name));
  }
  return &*found;
}

// Null when absent or null.
const Node* optional(Value object, std::string_view name) {
  const Node& node = Access::node(object);
  const auto found = node.find(name);
  // The end() test must come first: end() refers to no node, so is_null() may not be called
  // through it.
  if (found == node.end() || found->is_null()) {
    return nullptr;
  }
  return &*found;
}

using KindTest = bool (Node::*)() const noexcept;

// Member `name` as a T, which `is_kind` tells it holds; `expected` names
// that kind in the refusal.
template <class T>
Result<T, std::string> required_as(Value object, std::string_view name, KindTest is_kind,
                                   std::string_view expected) {
  VX_TRY_ASSIGN(const Node* member, required(object, name));
  // get<T> alone would not do, since the library converts between number kinds: 12.5 read as an
  // integer would quietly become 12.
  if (!(member->*is_kind)()) {
    return err(wrong_kind(name, expected));
  }
  return member->get<T>();
}

// An absent or null member gives an empty optional, while one of another kind is an error, so a
// malformed value is never taken for an absent one.
template <class T>
Result<std::optional<T>, std::string> optional_as(Value object, std::string_view name,
                                                  KindTest is_kind, std::string_view expected) {
  const Node* member = optional(object, name);
  if (member == nullptr) {
    return std::optional<T>();
  }
  if (!(member->*is_kind)()) {
    return err(wrong_kind(name, expected));
  }
  return std::optional<T>(member->get<T>());
}

}  // namespace

Result<void, std::string> expect_object(Value value) {
  if (!Access::node(value).is_object()) {
    return err(std::string("an object was expected"));
  }
  return {};
}

std::optional<Value> optional_member(Value object, std::string_view name) {
  const Node* member = optional(object, name);
  if (member == nullptr) {
    return std::nullopt;
  }
  return Access::view(*member);
}

Result<std::string, std::string> string_member(Value object, std::string_view name) {
  return required_as<std::string>(object, name, &Node::is_string, "a string");
}

Result<std::optional<std::string>, std::string> optional_string_member(Value object,
                                                                       std::string_view name) {
  return optional_as<std::string>(object, name, &Node::is_string, "a string or null");
}

Result<bool, std::string> bool_member(Value object, std::string_view name) {
  return required_as<bool>(object, name, &Node::is_boolean, "a boolean");
}

Result<std::int64_t, std::string> i64_member(Value object, std::string_view name) {
  VX_TRY_ASSIGN(const Node* member, required(object, name));
  // Non-negative integers parse as number_unsigned, negative ones as
  // number_integer, fractions and integers beyond 64 bits as number_float.
  if (member->is_number_unsigned()) {
    const auto value = member->get<std::uint64_t>();
    // 9223372036854775807 passes; 9223372036854775808 does not, and falls through to the error at
    // the end instead of wrapping to a negative number.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value);
    }
  } else if (member->is_number_integer()) {
    // is_number_integer() is also true for unsigned numbers, so this branch relies on the test
    // above having taken those. What is left was written with a minus sign and already fits.
    return member->get<std::int64_t>();
  }
  return err(wrong_kind(name, "a signed 64-bit integer"));
}

Result<std::uint64_t, std::string> u64_member(Value object, std::string_view name) {
  // Accepts only what the parser stored as unsigned, so -1 and 5.0 are both refused.
  return required_as<std::uint64_t>(object, name, &Node::is_number_unsigned,
                                    "a non-negative 64-bit integer");
}

Result<std::optional<std::uint64_t>, std::string> optional_u64_member(Value object,
                                                                      std::string_view name) {
  return optional_as<std::uint64_t>(object, name, &Node::is_number_unsigned,
                                    "a non-negative 64-bit integer or null");
}

Result<Value, std::string> object_member(Value object, std::string_view name) {
  VX_TRY_ASSIGN(const Node* member, required(object, name));
  if (!member->is_object()) {
    return err(wrong_kind(name, "an object"));
  }
  // The view can be passed to these readers again, which is how nested objects are read.
  return Access::view(*member);
}

// The vector is the caller's own, but its Values point at the array's nodes inside the Document.
// Items may differ in kind, so check one with expect_object before reading members from it.
Result<std::vector<Value>, std::string> array_member(Value object, std::string_view name) {
  VX_TRY_ASSIGN(const Node* member, required(object, name));
  if (!member->is_array()) {
    return err(wrong_kind(name, "an array"));
  }
  std::vector<Value> items;
  items.reserve(member->size());
  for (const Node& item : *member) {
    items.push_back(Access::view(item));
  }
  return items;
}

Result<std::vector<std::string>, std::string> string_array_member(Value object,
                                                                  std::string_view name) {
  VX_TRY_ASSIGN(const Node* member, required(object, name));
  if (!member->is_array()) {
    return err(wrong_kind(name, "an array of strings"));
  }
  std::vector<std::string> items;
  items.reserve(member->size());
  for (const Node& item : *member) {
    // One item of another kind, null included, refuses the whole array; the error names the array,
    // not the position. An empty array passes and gives an empty vector.
    if (!item.is_string()) {
      return err(wrong_kind(name, "an array of strings"));
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace vx::json
