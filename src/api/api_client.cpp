/*
 * Builds the state that copies of a client share, and supplies the steps a request goes through.
 * send_request reports only transport failures, check_response then sorts the answer by status,
 * and read_body_for_decoding fetches the body for decode_envelope. Failures leave these steps as
 * SyncError values, so callers can pass them on unchanged.
 */
#include "api/api_client.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "api/api_shared.h"
#include "log/log_targets.h"
#include "product.h"
#include "runtime/sleeper.h"

namespace vx {

ApiClient ApiClient::create(const RuntimeHandle& runtime, std::string api_url,
                            std::shared_ptr<SessionAccess> session, RetryTiming timing,
                            ApiTimeLimits limits) {
  HttpClientOptions options;
  options.total_timeout = limits.api_total;
  options.connect_timeout = limits.connect;
  options.max_idle_connections = 4;
  options.user_agent = std::string(kApiUserAgent);
  auto http = HttpClient::create(runtime, std::move(options));
  if (!http) {
    // Nothing can work without it; as the contract says, this thread ends.
    log::error(log::kApi, "failed to build HTTP client: {}", http.error().display());
    std::fputs("failed to build HTTP client\n", stderr);
    std::abort();
  }
  // Each missing part is filled in on its own, so a caller may inject just one, such as the
  // sleeper, and keep the defaults for the others.
  if (!timing.clock) {
    timing.clock = std::make_shared<SystemClock>();
  }
  if (!timing.sleeper) {
    timing.sleeper = std::make_shared<TimerSleeper>();
  }
  if (!timing.random) {
    timing.random = std::make_shared<SystemRandom>();
  }
  auto shared =
      std::make_shared<Shared>(std::move(api_url), std::move(http).value(), std::move(timing),
                               limits.storage_low_speed, std::move(session));
  return ApiClient(std::move(shared));
}

std::string ApiClient::url(std::string_view path) const {
  return shared_->base_url + std::string(path);
}

Task<Renewal> ApiClient::renew_session() const {
  // This reference keeps the shared state alive across the suspension below, even if the client is
  // destroyed meanwhile.
  const auto shared = shared_;
  std::string rejected;
  {
    // The token is copied out and the lock released before co_await, since a suspended coroutine
    // may resume on another thread and a mutex must be unlocked by the thread that locked it.
    std::lock_guard lock(shared->rejected_lock);
    rejected = shared->rejected_token;
  }
  co_return co_await shared->session->renew_after_rejection(std::move(rejected));
}

const HttpClient& ApiClient::http() const {
  return shared_->http;
}

const RetryTiming& ApiClient::timing() const {
  return shared_->timing;
}

const LowSpeedLimit& ApiClient::storage_low_speed() const {
  return shared_->storage_low_speed;
}

Task<SyncResult<HttpResponse>> ApiClient::check_response(HttpResponse response) {
  const std::uint16_t status = response.status();
  // Tested ahead of the general failure branch, which would otherwise report a 401 as an Api
  // error.
  if (status == 401) {
    co_return err(SyncError::auth_expired());
  }
  if (!response.is_success()) {
    auto text = co_await response.text();
    co_return err(SyncError::api(status, text ? std::move(text).value() : std::string()));
  }
  co_return std::move(response);
}

namespace detail {

Task<SyncResult<std::string>> read_body_for_decoding(HttpResponse response) {
  auto body = co_await response.bytes();
  if (!body) {
    co_return err(SyncError::network(body.error().display()));
  }
  co_return std::move(body).value();
}

}  // namespace detail

// Any status counts as success here, even 500; judging it is left to check_response.
Task<SyncResult<HttpResponse>> send_request(HttpClient http, HttpRequest request) {
  auto response = co_await http.send(std::move(request));
  if (!response) {
    co_return err(SyncError::network(response.error().display()));
  }
  co_return std::move(response).value();
}

}  // namespace vx
