// HttpClient: HTTP(S) over the platform's HTTP library (libcurl on Linux,
// WinHTTP on Windows), driven by the client's own thread. Requests are
// awaitables:
//
//   HttpClientOptions options;
//   options.user_agent = "Vellumox-Sync/0.1.0";
//   auto client = HttpClient::create(runtime, options);
//   auto response = co_await client->send(HttpRequest(HttpMethod::Get, url));
//   if (response) { auto body = co_await response->text(); }
//
// Copies share one connection pool and one thread; the client is safe for
// concurrent use from any task. TLS peer and host verification are always
// on; only http and https URLs are accepted; redirects are not followed.
// Cancelling an awaiting task removes its transfer.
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
  // Limit for establishing the connection; nothing = the library's default.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Idle keep-alive connections kept for reuse; nothing = the library's
  // default. WinHTTP keeps its own pool and has no such setting.
  std::optional<std::size_t> max_idle_connections;
  // Sent as the User-Agent header of every request (none when empty).
  std::string user_agent;
};

namespace detail {
class HttpDriver;
}

class HttpClient {
 public:
  // Starts the client's thread. Fails only when the HTTP library or the
  // thread cannot be set up.
  static Result<HttpClient, HttpError> create(const RuntimeHandle& runtime,
                                              HttpClientOptions options);

  // Sends the request and completes once the status and headers have
  // arrived (or the exchange failed); the body is read from the response.
  // The total time limit keeps running while the body is read.
  Task<Result<HttpResponse, HttpError>> send(HttpRequest request) const;

 private:
  explicit HttpClient(std::shared_ptr<detail::HttpDriver> driver) : driver_(std::move(driver)) {}

  std::shared_ptr<detail::HttpDriver> driver_;
};

}  // namespace vx
