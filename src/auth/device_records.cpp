/*
 * Reads the bodies of the device endpoints' answers into plain records. Each reader parses the
 * whole body as one object, then takes the members by name, and the first one that fails ends the
 * read with its error text. Values are passed on as received: no range check, no clamping and no
 * look at what a token type or scope says. Callers that compute with the numbers have to bound
 * them first.
 */
#include "auth/device_records.h"

#include "auth/credentials_json.h"
#include "json/document.h"
#include "json/members.h"

namespace vx::auth {

// All six members are required, so an answer without interval or verification_uri_complete is
// refused. An interval of 0 is accepted here and raised to 2 s by poll::usable_interval.
Result<DeviceCodeResponse, std::string> read_device_code_response(std::string_view body) {
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(body));
  const json::Value value = document.root();
  DeviceCodeResponse r;
  VX_TRY_ASSIGN(r.device_code, json::string_member(value, "device_code"));
  VX_TRY_ASSIGN(r.user_code, json::string_member(value, "user_code"));
  VX_TRY_ASSIGN(r.verification_uri, json::string_member(value, "verification_uri"));
  VX_TRY_ASSIGN(r.verification_uri_complete,
                json::string_member(value, "verification_uri_complete"));
  VX_TRY_ASSIGN(r.expires_in, json::u64_member(value, "expires_in"));
  VX_TRY_ASSIGN(r.interval, json::u64_member(value, "interval"));
  return r;
}

// Both expiry members are lifetimes, whereas StoredCredentials holds points in time, so the
// current time has to be added before storing: 900 received at second 1000000 gives 1000900.
Result<TokenResponse, std::string> read_token_response(std::string_view body) {
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(body));
  const json::Value value = document.root();
  TokenResponse r;
  VX_TRY_ASSIGN(r.access_token, json::string_member(value, "access_token"));
  VX_TRY_ASSIGN(r.refresh_token, json::string_member(value, "refresh_token"));
  VX_TRY_ASSIGN(r.token_type, json::string_member(value, "token_type"));
  VX_TRY_ASSIGN(r.expires_in, json::u64_member(value, "expires_in"));
  VX_TRY_ASSIGN(r.refresh_expires_in, json::u64_member(value, "refresh_expires_in"));
  VX_TRY_ASSIGN(r.scope, json::string_member(value, "scope"));
  VX_TRY_ASSIGN(const json::Value user, json::object_member(value, "user"));
  VX_TRY_ASSIGN(r.user, user_info_from_json(user));
  return r;
}

// Unlike the sign-in answer this one has no user and no scope, so the profile of a renewed session
// must come from elsewhere.
Result<RefreshResponse, std::string> read_refresh_response(std::string_view body) {
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(body));
  const json::Value value = document.root();
  RefreshResponse r;
  VX_TRY_ASSIGN(r.access_token, json::string_member(value, "access_token"));
  VX_TRY_ASSIGN(r.refresh_token, json::string_member(value, "refresh_token"));
  VX_TRY_ASSIGN(r.token_type, json::string_member(value, "token_type"));
  VX_TRY_ASSIGN(r.expires_in, json::u64_member(value, "expires_in"));
  VX_TRY_ASSIGN(r.refresh_expires_in, json::u64_member(value, "refresh_expires_in"));
  return r;
}

// Only error is required. A body that does not read has a different effect for each caller: the
// poll logs it and goes on, while request_device_code reports a Network error.
Result<ApiErrorResponse, std::string> read_api_error_response(std::string_view body) {
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(body));
  const json::Value value = document.root();
  ApiErrorResponse r;
  VX_TRY_ASSIGN(r.error, json::string_member(value, "error"));
  VX_TRY_ASSIGN(r.message, json::optional_string_member(value, "message"));
  VX_TRY_ASSIGN(r.interval, json::optional_u64_member(value, "interval"));
  return r;
}

}  // namespace vx::auth
