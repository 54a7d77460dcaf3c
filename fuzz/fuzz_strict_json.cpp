// The strict JSON reader against an independent SAX reading of the same
// text: it accepts exactly the well-formed texts without a repeated member,
// never repeats the input in a refusal, and what it writes reads back the
// same. On an object, the member readers agree with each other, name the
// member they refuse, and a string they read survives the object writer.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "json/document.h"
#include "json/members.h"
#include "json/object_writer.h"
#include "json_oracle.h"

namespace {

using vx::fuzz::require;
namespace json = vx::json;

// Every member name of the text is asked for; keep that bounded.
constexpr std::size_t kMaxCheckedNames = 32;

template <class T>
void require_names(const vx::Result<T, std::string>& read, const std::string& name) {
  require(read.ok() || read.error().find("`" + name + "`") != std::string::npos,
          "a member reader's refusal names the member");
}

void check_members(json::Value object, const std::string& name) {
  const auto text = json::string_member(object, name);
  const auto optional_text = json::optional_string_member(object, name);
  const auto u64 = json::u64_member(object, name);
  const auto optional_u64 = json::optional_u64_member(object, name);
  const auto i64 = json::i64_member(object, name);
  require_names(text, name);
  require_names(optional_text, name);
  require_names(u64, name);
  require_names(optional_u64, name);
  require_names(i64, name);
  require_names(json::bool_member(object, name), name);
  require_names(json::object_member(object, name), name);
  require_names(json::array_member(object, name), name);
  require_names(json::string_array_member(object, name), name);

  require(!text || (optional_text.ok() && *optional_text == *text),
          "a required string reads the same as an optional one");
  require(!u64 || (optional_u64.ok() && *optional_u64 == *u64),
          "a required u64 reads the same as an optional one");
  constexpr auto kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  require(!u64 || *u64 > kI64Max || (i64.ok() && static_cast<std::uint64_t>(*i64) == *u64),
          "an integer in both ranges reads as both");
  require(!i64 || *i64 < 0 || (u64.ok() && *u64 == static_cast<std::uint64_t>(*i64)),
          "a non-negative i64 reads as u64");

  if (text) {
    json::ObjectWriter writer;
    writer.add_string(name, *text);
    const auto written = writer.utf8_checked_text();
    require(written.ok(), "read strings are UTF-8");
    const auto again = json::Document::parse_object(*written);
    require(again.ok(), "a written object reads back");
    const auto back = json::string_member(again->root(), name);
    require(back.ok() && *back == *text, "a written string reads back the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vx::fuzz::as_text(data, size);
  const vx::fuzz::JsonFacts facts = vx::fuzz::read_json_facts(text);
  const bool acceptable = facts.well_formed && !facts.duplicate_member;

  const auto document = json::Document::parse(text);
  require(document.ok() == acceptable, "the reader accepts iff well formed without duplicates");
  if (!document) {
    // Bodies may carry tokens: a refusal never repeats the input.
    require(document.error().find("last read") == std::string::npos,
            "a refusal quotes the text last read");
    const auto refuse = [](std::string_view other) -> std::optional<std::string> {
      auto result = json::Document::parse(other);
      return result ? std::nullopt : std::optional<std::string>(result.error());
    };
    require(!vx::fuzz::repeats_a_value(text, document.error(), facts, refuse),
            "a refusal repeats a value");
    return 0;
  }
  if (facts.max_depth > vx::fuzz::kMaxCheckedDepth) {
    return 0;
  }
  const std::string written = document->compact_text();
  const auto again = json::Document::parse(written);
  require(again.ok() && again->compact_text() == written, "a written value reads back the same");

  const json::Value root = document->root();
  if (!json::expect_object(root)) {
    return 0;
  }
  std::size_t checked = 0;
  for (const auto& name : facts.member_names) {
    if (++checked > kMaxCheckedNames) {
      break;
    }
    check_members(root, name);
  }
  return 0;
}
