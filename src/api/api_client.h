// ApiClient: the client of the service's file-sync REST API.
//
// It holds no tokens: before every authorised call it asks the session
// (SessionAccess) for a valid access token, and while there is no session it
// sends nothing and answers AuthExpired. Copies share the HTTP client (one
// connection pool) and the session; two clients made by two calls of
// create() have separate pools. Every operation may run concurrently from
// many tasks. No lock is held while a request is in flight.
//
// Identifiers are placed into request paths as one percent-encoded path
// segment, so an identifier the service sends can never change which
// endpoint a request reaches. Tokens never appear in log lines or errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "api/envelope.h"
#include "api/records.h"
#include "api/retry_backoff.h"
#include "api/session_access.h"
#include "error/sync_error.h"
#include "http/http_client.h"
#include "log/log.h"
#include "runtime/random_source.h"
#include "runtime/runtime.h"
#include "runtime/sleeper.h"

namespace vx {

// What with_retry waits with and draws jitter from. Defaults: the steady
// clock, asio timers, a std::random_device-seeded generator.
struct RetryTiming {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Sleeper> sleeper;
  std::shared_ptr<RandomSource> random;
};

// The time limits of the client's requests. API calls answer small records
// and must end within `api_total`. Transfers to and from storage addresses
// carry whole files: they have no total limit (a large file over a slow link
// would never fit one) and end instead when they stall, by
// `storage_low_speed`. The connect limit holds for both.
struct ApiTimeLimits {
  std::chrono::milliseconds api_total{std::chrono::seconds(30)};
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  LowSpeedLimit storage_low_speed{};  // fewer than 1 KiB/s for 30 s
};

// Receives a downloaded body piece by piece; an error stops the download
// and is returned as it is.
using ChunkSink = std::function<SyncResult<void>(std::string_view chunk)>;

class ApiClient {
 public:
  // Builds the HTTP client (the limits of `limits`, by default a 30 s total
  // limit for API calls, a 10 s connect limit, storage transfers ended by
  // the low-speed rule instead of a total limit; at most 4 idle
  // connections; the User-Agent kApiUserAgent) and takes `api_url` as the base URL
  // exactly as given. If the HTTP client cannot be built, logs and prints
  // "failed to build HTTP client" and aborts the process.
  // REQUIRES: `session` is not null.
  static ApiClient create(const RuntimeHandle& runtime, std::string api_url,
                          std::shared_ptr<SessionAccess> session, RetryTiming timing = {},
                          ApiTimeLimits limits = {});

  // The base URL followed directly by `path` (no separator added or
  // removed: a base ending in "/" yields "//").
  std::string url(std::string_view path) const;

  // After an authorised call of this client failed with an authentication
  // error: asks the session to renew the token that call was refused with.
  Task<Renewal> renew_session() const;

  // 401 -> AuthExpired (body not read); another status outside 200..299 ->
  // Api with the status and the body as text (empty if unreadable);
  // 200..299 -> the response itself.
  static Task<SyncResult<HttpResponse>> check_response(HttpResponse response);
  // Reads the whole body and decodes it as ApiEnvelope<T>; any failure is
  // Network carrying the HTTP client's reading or decoding error.
  template <class T>
  static Task<SyncResult<ApiEnvelope<T>>> decode_envelope(HttpResponse response);

  // Runs `attempt` until it succeeds, fails with a non-retryable error, or
  // the 60 s budget is spent (RetryBackoff); logs the warning
  // "retryable error, will retry: {e}" after every retryable failure. Waits
  // between attempts on the injected Sleeper. Yields the first success or
  // the error that ended the retrying.
  template <class T>
  Task<SyncResult<T>> with_retry(std::function<Task<SyncResult<T>>()> attempt) const;

  // --- file-sync endpoints ---------------------------------------------
  // "Authorised": sent with "Authorization: Bearer <token>", the token taken
  // from the session once per call; without a session nothing is sent and
  // the call fails with AuthExpired.
  // GET /sync/delta?cursor=..., authorised, retried. Without `data`: Api 200
  // with the envelope's `error` or "empty response".
  Task<SyncResult<DeltaResponse>> get_delta(std::string cursor) const;
  // GET /sync/download/{id}, authorised, retried. Yields `download_url`;
  // without `data`: Api 200 "missing download url".
  Task<SyncResult<std::string>> get_download_url(std::string file_id) const;
  // GET of a pre-signed URL, unauthorised, once; check_response applied.
  // The caller reads the body; the storage low-speed rule covers it.
  Task<SyncResult<HttpResponse>> download_from_storage(std::string url) const;
  // As above, handing the body to `sink` as it arrives. A body read failure
  // is Network; a sink error is returned as it is.
  Task<SyncResult<void>> download_from_storage(std::string url, ChunkSink sink) const;
  // POST /sync/upload/init, authorised, retried. Without `data`: Api 200
  // "missing upload init data".
  Task<SyncResult<UploadInit>> upload_init(std::string file_name, std::int64_t file_size,
                                           std::string file_type, std::string checksum) const;
  // PUT of the file to a pre-signed URL, unauthorised, once, as
  // "application/octet-stream" with Content-Length `size`, streamed in
  // reads of at most 4096 bytes, under the storage low-speed rule. A status
  // outside 200..299 (401 included) is Api with that status and "presigned
  // upload failed".
  Task<SyncResult<void>> upload_to_storage(std::string upload_url,
                                           std::unique_ptr<std::istream> file,
                                           std::uint64_t size) const;
  // POST /sync/upload/complete, authorised, retried; body not read.
  Task<SyncResult<void>> complete_upload(std::string file_id) const;
  // DELETE /sync/files/{id}, authorised, retried; body not read.
  Task<SyncResult<void>> delete_file(std::string file_id) const;

 private:
  struct Shared;
  friend struct ApiCalls;
  explicit ApiClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  const HttpClient& http() const;
  const RetryTiming& timing() const;
  const LowSpeedLimit& storage_low_speed() const;

  std::shared_ptr<Shared> shared_;
};

// ---------------------------------------------------------------------------

namespace detail {
// Reads the body whole; failures are Network.
Task<SyncResult<std::string>> read_body_for_decoding(HttpResponse response);
}  // namespace detail

template <class T>
Task<SyncResult<ApiEnvelope<T>>> ApiClient::decode_envelope(HttpResponse response) {
  auto body = co_await detail::read_body_for_decoding(std::move(response));
  if (!body) {
    co_return err(std::move(body).error());
  }
  auto envelope = decode_envelope_text<T>(*body);
  if (!envelope) {
    co_return err(SyncError::network(HttpError::decode(std::move(envelope).error()).display()));
  }
  co_return std::move(envelope).value();
}

namespace detail {
template <class T>
Task<SyncResult<T>> retry_loop(RetryTiming timing, std::function<Task<SyncResult<T>>()> attempt) {
  const auto start = timing.clock->now();
  RetryBackoff backoff;
  for (;;) {
    SyncResult<T> result = co_await attempt();
    if (result.ok() || !result.error().is_retryable()) {
      co_return result;
    }
    log::warn(log::kApi, "retryable error, will retry: {}", result.error().display());
    const auto elapsed = timing.clock->now() - start;
    if (elapsed > RetryBackoff::kBudget) {
      co_return result;
    }
    const auto delay = backoff.next_delay(*timing.random);
    if (elapsed + delay > RetryBackoff::kBudget) {
      co_return result;
    }
    co_await timing.sleeper->sleep(std::chrono::duration_cast<Clock::Duration>(delay));
  }
}
}  // namespace detail

template <class T>
Task<SyncResult<T>> ApiClient::with_retry(std::function<Task<SyncResult<T>>()> attempt) const {
  return detail::retry_loop<T>(timing(), std::move(attempt));
}

}  // namespace vx
