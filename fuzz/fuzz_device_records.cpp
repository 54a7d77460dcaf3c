// The device-authorization answers. A record read from a body and written out
// again reads back the same; a refusal never repeats a value of the body,
// which may carry a token.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "auth/device_records.h"
#include "fuzz_support.h"
#include "json_oracle.h"

namespace {

using nlohmann::json;
using vx::fuzz::require;
namespace auth = vx::auth;

// Checks the four device-authorization readers against their own output. The entry point gathers
// facts about the body once and passes them to check_reader with each reader function. An accepted
// record is written by to_json, read again and compared by same; a refusal has its error text
// tested for values of the body instead. The record type a reader returns selects the overloads,
// so one template serves all four.
json optional_json(const auto& value) {
  return value ? json(*value) : json(nullptr);
}

json to_json(const auth::DeviceCodeResponse& r) {
  // The names written here must be those the reader looks up, or a valid record would fail its
  // second reading.
  return {{"device_code", r.device_code},
          {"user_code", r.user_code},
          {"verification_uri", r.verification_uri},
          {"verification_uri_complete", r.verification_uri_complete},
          {"expires_in", r.expires_in},
          {"interval", r.interval}};
}

json to_json(const auth::UserInfo& u) {
  return {{"id", u.id},
          {"email", u.email},
          {"name", u.name},
          {"practice_name", optional_json(u.practice_name)},
          {"avatar_url", optional_json(u.avatar_url)}};
}

json to_json(const auth::TokenResponse& r) {
  return {{"access_token", r.access_token},
          {"refresh_token", r.refresh_token},
          {"token_type", r.token_type},
          {"expires_in", r.expires_in},
          {"refresh_expires_in", r.refresh_expires_in},
          {"scope", r.scope},
          {"user", to_json(r.user)}};
}

json to_json(const auth::RefreshResponse& r) {
  return {{"access_token", r.access_token},
          {"refresh_token", r.refresh_token},
          {"token_type", r.token_type},
          {"expires_in", r.expires_in},
          {"refresh_expires_in", r.refresh_expires_in}};
}

json to_json(const auth::ApiErrorResponse& r) {
  return {{"error", r.error},
          {"message", optional_json(r.message)},
          {"interval", optional_json(r.interval)}};
}

bool same(const auth::DeviceCodeResponse& a, const auth::DeviceCodeResponse& b) {
  // Comparing through JSON covers only the members to_json writes; a field added to the record but
  // not there would go unnoticed.
  return to_json(a) == to_json(b);
}
bool same(const auth::TokenResponse& a, const auth::TokenResponse& b) {
  // The user is also compared directly, so a difference that its JSON form would drop still shows.
  return to_json(a) == to_json(b) && a.user == b.user;
}
bool same(const auth::RefreshResponse& a, const auth::RefreshResponse& b) {
  return to_json(a) == to_json(b);
}
bool same(const auth::ApiErrorResponse& a, const auth::ApiErrorResponse& b) {
  return a.error == b.error && a.message == b.message && a.interval == b.interval;
}

template <class Read>
void check_reader(Read read, std::string_view body, const vx::fuzz::JsonFacts& facts) {
  const auto record = read(body);
  if (!record) {
    // Lets the oracle put other texts to the same reader: it gets the refusal's text, or nothing
    // when the reader accepts.
    const auto refuse = [&](std::string_view other) -> std::optional<std::string> {
      auto result = read(other);
      return result ? std::nullopt : std::optional<std::string>(result.error());
    };
    require(!vx::fuzz::repeats_a_value(body, record.error(), facts, refuse),
            "a refusal repeats a body value");
    return;
  }
  // The dumped text is a temporary that ends with this statement, so the record must own its
  // strings to be compared on the next line.
  const auto again = read(to_json(*record).dump());
  // ok() is tested first because a failed second reading has no record to dereference.
  require(again.ok() && same(*again, *record), "a written record reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = vx::fuzz::as_text(data, size);
  const vx::fuzz::JsonFacts facts = vx::fuzz::read_json_facts(body);
  check_reader(auth::read_device_code_response, body, facts);
  check_reader(auth::read_token_response, body, facts);
  check_reader(auth::read_refresh_response, body, facts);
  check_reader(auth::read_api_error_response, body, facts);
  return 0;
}
