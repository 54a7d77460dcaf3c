// The member readers over one object holding every kind of value: what each
// reads, and the text it refuses with.
#include "json/members.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx::json {
namespace {

constexpr const char* kObject =
    R"({"s":"x","n":null,"t":true,"u":18446744073709551615,"i":-5,"zero":0,)"
    R"("big":9223372036854775808,"min":-9223372036854775808,"f":1.0,"e":1e3,"fs":"12",)"
    R"("o":{"k":"v"},"a":[1,"x"],"sa":["x","y"],"empty":[]})";

// A read as text: the value, "absent", or "error: " and the refusal.
std::string shown(const std::string& value) {
  return value;
}
std::string shown(bool value) {
  return value ? "true" : "false";
}
std::string shown(std::int64_t value) {
  return std::to_string(value);
}
std::string shown(std::uint64_t value) {
  return std::to_string(value);
}
std::string shown(Value) {
  return "a value";
}
std::string shown(const std::vector<Value>& items) {
  return std::to_string(items.size()) + " items";
}
std::string shown(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    out += "[" + item + "]";
  }
  return out;
}
template <class T>
std::string shown(const std::optional<T>& value) {
  return value ? shown(*value) : "absent";
}
template <class T>
std::string shown(const Result<T, std::string>& read) {
  return read ? shown(*read) : "error: " + read.error();
}

using Reader = std::function<std::string(Value, std::string_view)>;

template <class Read>
Reader reader(Read read) {
  return [read](Value object, std::string_view name) { return shown(read(object, name)); };
}

TEST(JsonMembers, EachReaderOnEachKindOfValue) {
  struct Case {
    const char* reader_name;
    Reader read;
    const char* member;
    std::string expected;
  };
  const Reader string = reader(string_member);
  const Reader optional_string = reader(optional_string_member);
  const Reader boolean = reader(bool_member);
  const Reader i64 = reader(i64_member);
  const Reader u64 = reader(u64_member);
  const Reader optional_u64 = reader(optional_u64_member);
  const Reader object = reader(object_member);
  const Reader array = reader(array_member);
  const Reader string_array = reader(string_array_member);
  const Reader optional = reader(optional_member);
  const Case cases[] = {
      {"string", string, "s", "x"},
      {"string", string, "nothing", "error: missing member `nothing`"},
      {"string", string, "n", "error: member `n` must be a string"},
      {"string", string, "u", "error: member `u` must be a string"},
      {"optional string", optional_string, "s", "x"},
      {"optional string", optional_string, "n", "absent"},
      {"optional string", optional_string, "nothing", "absent"},
      {"optional string", optional_string, "t", "error: member `t` must be a string or null"},
      {"bool", boolean, "t", "true"},
      {"bool", boolean, "nothing", "error: missing member `nothing`"},
      {"bool", boolean, "s", "error: member `s` must be a boolean"},
      {"i64", i64, "i", "-5"},
      {"i64", i64, "zero", "0"},
      {"i64", i64, "min", "-9223372036854775808"},
      {"i64", i64, "big", "error: member `big` must be a signed 64-bit integer"},
      {"i64", i64, "u", "error: member `u` must be a signed 64-bit integer"},
      {"i64", i64, "f", "error: member `f` must be a signed 64-bit integer"},
      {"i64", i64, "e", "error: member `e` must be a signed 64-bit integer"},
      {"i64", i64, "fs", "error: member `fs` must be a signed 64-bit integer"},
      {"i64", i64, "nothing", "error: missing member `nothing`"},
      {"u64", u64, "u", "18446744073709551615"},
      {"u64", u64, "big", "9223372036854775808"},
      {"u64", u64, "zero", "0"},
      {"u64", u64, "i", "error: member `i` must be a non-negative 64-bit integer"},
      {"u64", u64, "f", "error: member `f` must be a non-negative 64-bit integer"},
      {"u64", u64, "n", "error: member `n` must be a non-negative 64-bit integer"},
      {"u64", u64, "nothing", "error: missing member `nothing`"},
      {"optional u64", optional_u64, "u", "18446744073709551615"},
      {"optional u64", optional_u64, "n", "absent"},
      {"optional u64", optional_u64, "nothing", "absent"},
      {"optional u64", optional_u64, "i",
       "error: member `i` must be a non-negative 64-bit integer or null"},
      {"object", object, "o", "a value"},
      {"object", object, "a", "error: member `a` must be an object"},
      {"object", object, "nothing", "error: missing member `nothing`"},
      {"array", array, "a", "2 items"},
      {"array", array, "empty", "0 items"},
      {"array", array, "o", "error: member `o` must be an array"},
      {"string array", string_array, "sa", "[x][y]"},
      {"string array", string_array, "empty", ""},
      {"string array", string_array, "a", "error: member `a` must be an array of strings"},
      {"string array", string_array, "s", "error: member `s` must be an array of strings"},
      {"string array", string_array, "nothing", "error: missing member `nothing`"},
      {"optional", optional, "o", "a value"},
      {"optional", optional, "n", "absent"},
      {"optional", optional, "nothing", "absent"},
  };
  const auto document = Document::parse(kObject);
  ASSERT_TRUE(document.ok()) << document.error();
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(document->root(), c.member), c.expected) << c.reader_name << " " << c.member;
  }
}

TEST(JsonMembers, NestedValuesAreReadWithTheSameReaders) {
  const auto document = Document::parse(kObject);
  ASSERT_TRUE(document.ok());
  const auto inner = object_member(document->root(), "o");
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(shown(string_member(*inner, "k")), "v");

  const auto items = array_member(document->root(), "a");
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(expect_object(items->at(0)).error(), "an object was expected");
  EXPECT_TRUE(expect_object(document->root()).ok());
}

}  // namespace
}  // namespace vx::json
