// The session refresh through "/auth/refresh".
#include <utility>

#include "api/api_client.h"
#include "api/api_shared.h"

namespace vx {
namespace {

// The parameters are taken by value so that they live in the coroutine's frame;
// refresh_auth_tokens returns the task without awaiting it, and references to its temporaries
// would dangle.
Task<SyncResult<AuthTokens>> refresh(ApiClient self, HttpClient http, std::string url,
                                     std::optional<std::string> refresh_token) {
  // Without a refresh token the call ends here and nothing is sent.
  if (!refresh_token) {
    co_return err(SyncError::auth_expired());
  }
  const nlohmann::json body = {{"refresh_token", std::move(*refresh_token)}};
  auto response = co_await send_request(std::move(http),
                                        HttpRequest(HttpMethod::Post, url).json(json_text(body)));
  if (!response) {
    co_return err(std::move(response).error());
  }
  // A 401 leaves here as AuthExpired, while other failed statuses keep their code and text.
  auto checked = co_await ApiClient::check_response(std::move(response).value());
  if (!checked) {
    co_return err(std::move(checked).error());
  }
  auto envelope = co_await ApiClient::decode_envelope<AuthTokens>(std::move(checked).value());
  if (!envelope) {
    co_return err(std::move(envelope).error());
  }
  // A successful status with no `data` brings no tokens, so it is reported as an expired session
  // too.
  if (!envelope->data) {
    co_return err(SyncError::auth_expired());
  }
  self.set_tokens(envelope->data->access_token, envelope->data->refresh_token);
  log::info(kApiLogTarget, "tokens refreshed successfully");
  co_return std::move(*envelope->data);
}

}  // namespace

Task<SyncResult<AuthTokens>> ApiClient::refresh_auth_tokens() const {
  return refresh(*this, http(), url("/auth/refresh"), refresh_token());
}

}  // namespace vx
