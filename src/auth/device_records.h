// The records of the device-authorization endpoints, read strictly: every
// required member present with its type, no member twice, nothing after the
// value; unknown members are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/credentials.h"
#include "error/result.h"

namespace vx::auth {

struct DeviceCodeResponse {
  std::string device_code;                // sent back while polling
  std::string user_code;                  // shown to the user
  std::string verification_uri;           // typed in by hand
  std::string verification_uri_complete;  // opened in the browser, code included
  std::uint64_t expires_in = 0;           // seconds the code stays valid
  std::uint64_t interval = 0;             // seconds between polls the service asks for
};

struct TokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::string token_type;
  std::uint64_t expires_in = 0;  // seconds of access-token life
  std::uint64_t refresh_expires_in = 0;
  std::string scope;
  UserInfo user;
};

struct RefreshResponse {
  std::string access_token;
  std::string refresh_token;
  std::string token_type;
  std::uint64_t expires_in = 0;
  std::uint64_t refresh_expires_in = 0;
};

// The body of a failure answer.
struct ApiErrorResponse {
  std::string error;  // an OAuth code such as "authorization_pending"
  std::optional<std::string> message;
  std::optional<std::uint64_t> interval;
};

// Each yields the record or a text saying what is wrong with `body`, which it
// never quotes.
Result<DeviceCodeResponse, std::string> read_device_code_response(std::string_view body);
Result<TokenResponse, std::string> read_token_response(std::string_view body);
Result<RefreshResponse, std::string> read_refresh_response(std::string_view body);
Result<ApiErrorResponse, std::string> read_api_error_response(std::string_view body);

}  // namespace vx::auth
