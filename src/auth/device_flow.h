// The client side of the OAuth 2.0 device-authorization grant: ask for a
// device code, poll until the user has decided in a browser, and exchange a
// refresh token for a new pair. Speaks only to "{api_url}/device/code",
// "/device/token" and "/device/refresh"; knows nothing of the tray, the
// store or the session.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "auth/auth_error.h"
#include "auth/device_records.h"
#include "error/result.h"
#include "http/http_client.h"
#include "runtime/runtime.h"
#include "runtime/sleeper.h"

namespace vx::auth {

inline constexpr std::string_view kClientId = "vellumox-qorv-desktop";
inline constexpr std::string_view kRequestedScope = "sync:read sync:write files:read files:write";
inline constexpr std::string_view kDeviceGrantType = "urn:ietf:params:oauth:grant-type:device_code";

class DeviceFlow {
 public:
  struct Options {
    std::string api_url;  // endpoint paths are appended as they are
    // Monotonic time and waits of the poll loop. REQUIRES: both non-null.
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<Sleeper> sleeper;
  };

  // Builds the flow's own HTTP client (User-Agent kSignInUserAgent, 30 s per
  // request). Fails only if that client cannot be built.
  static Result<DeviceFlow, std::string> create(const RuntimeHandle& runtime, Options options);

  // The operations are safe to run concurrently; each must be awaited while
  // this DeviceFlow lives.

  // A fresh device code for this computer. RateLimited iff answered 429.
  Task<Result<DeviceCodeResponse, AuthError>> request_device_code() const;

  // Polls until the user approves (the token pair), refuses, the code
  // expires, or `code.expires_in` seconds have passed on the clock.
  // Network failures are retried with back-off inside the window. Stop it by
  // cancelling the awaiting task.
  Task<Result<TokenResponse, AuthError>> poll_for_token(DeviceCodeResponse code) const;

  // A new token pair for `refresh_token`. SessionExpired iff answered 401.
  Task<Result<RefreshResponse, AuthError>> refresh_tokens(std::string refresh_token) const;

 private:
  // One exchange with the token endpoint: no answer, a success answer read
  // as TokenResponse, or a failure answer read as ApiErrorResponse.
  using PollExchange = std::variant<HttpError, Result<TokenResponse, AuthError>,
                                    Result<ApiErrorResponse, std::string>>;
  // `body` is the request's JSON text. REQUIRES: the arguments outlive the
  // awaited task.
  Task<PollExchange> poll_once(const std::string& url, const std::string& body) const;

  DeviceFlow(Options options, HttpClient http)
      : options_(std::move(options)), http_(std::move(http)) {}

  Options options_;
  HttpClient http_;
};

}  // namespace vx::auth
