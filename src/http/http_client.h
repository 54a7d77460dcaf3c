// HttpClient: HTTP(S) over libcurl's multi interface, driven by the
// client's own I/O thread. Requests are awaitables:
//
//   HttpClientOptions options;
//   options.user_agent = "Vellumox-Sync/0.1.0";
//   auto client = HttpClient::create(runtime, options);
//   auto response = co_await client->send(HttpRequest(HttpMethod::Get, url));
//   if (response) { auto body = co_await response->text(); }
//
// Copies share one connection pool and one I/O thread; the client is safe
// for concurrent use from any task. TLS peer and host verification are
// always on; only http and https URLs are accepted; redirects are not
// followed. Cancelling an awaiting task removes its transfer.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "error/result.h"
#include "http/http_error.h"
#include "http/http_request.h"
#include "http/http_response.h"
#include "runtime/runtime.h"

namespace vx {

struct HttpClientOptions {
  // Limit of one exchange, from sending to the end of the response body,
  // unless the request replaces it (HttpRequest::low_speed_limit).
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  // Limit for establishing the connection; nothing = libcurl's default.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Idle keep-alive connections kept for reuse; nothing = libcurl's default.
  std::optional<std::size_t> max_idle_connections;
  // Sent as the User-Agent header of every request (none when empty).
  std::string user_agent;
};

namespace detail {
class CurlDriver;
}

class HttpClient {
 public:
  // Starts the I/O thread. Fails only when libcurl or the thread cannot be
  // set up.
  static Result<HttpClient, HttpError> create(const RuntimeHandle& runtime,
                                              HttpClientOptions options);

  // Sends the request and completes once the status and headers have
  // arrived (or the exchange failed); the body is read from the response.
  // The total time limit keeps running while the body is read.
  Task<Result<HttpResponse, HttpError>> send(HttpRequest request) const;

 private:
  explicit HttpClient(std::shared_ptr<detail::CurlDriver> driver) : driver_(std::move(driver)) {}

  std::shared_ptr<detail::CurlDriver> driver_;
};

}  // namespace vx
