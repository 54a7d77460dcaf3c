// Both strict JSON readers (the file-sync API's and the sign-in code's)
// against an independent SAX reading of the same text: they accept exactly
// the well-formed texts without a repeated member, agree on the value, and
// never repeat the input in a refusal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "api/strict_json.h"
#include "auth/strict_json.h"
#include "fuzz_support.h"
#include "json_oracle.h"

namespace {

template <class Parsed, class Parse>
void check_refusal(const Parsed& parsed, std::string_view text, const vx::fuzz::JsonFacts& facts,
                   Parse parse) {
  if (parsed.ok()) {
    return;
  }
  vx::fuzz::require(parsed.error().find("last read") == std::string::npos,
                    "a refusal quotes the text last read");
  const auto refuse = [&](std::string_view other) -> std::optional<std::string> {
    auto result = parse(other);
    return result ? std::nullopt : std::optional<std::string>(result.error());
  };
  vx::fuzz::require(!vx::fuzz::repeats_a_value(text, parsed.error(), facts, refuse),
                    "a refusal repeats a value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vx::fuzz::require;
  const std::string_view text = vx::fuzz::as_text(data, size);
  const vx::fuzz::JsonFacts facts = vx::fuzz::read_json_facts(text);
  const bool acceptable = facts.well_formed && !facts.duplicate_member;

  const auto api = vx::parse_strict_json(text);
  const auto auth = vx::auth::json::parse(text);
  require(api.ok() == acceptable, "api reader accepts iff well formed without duplicates");
  require(auth.ok() == acceptable, "auth reader accepts iff well formed without duplicates");
  // Bodies may carry tokens: neither reader may repeat the input in a refusal.
  check_refusal(api, text, facts,
                [](std::string_view other) { return vx::parse_strict_json(other); });
  check_refusal(auth, text, facts,
                [](std::string_view other) { return vx::auth::json::parse(other); });
  if (!acceptable || facts.max_depth > vx::fuzz::kMaxCheckedDepth) {
    return 0;
  }
  require(*api == *auth, "both readers yield the same value");
  const auto again = vx::parse_strict_json(api->dump());
  require(again.ok() && *again == *api, "a written value reads back the same");
  return 0;
}
