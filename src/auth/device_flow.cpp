/*
 * Runs the three exchanges of the device sign-in over one HTTP client: asking for a code, polling
 * for the tokens and refreshing them. Each request is a JSON POST whose answer is sorted by
 * status, then read into a record or turned into an AuthError. The poll loop owns the deadline,
 * the current interval and the count of network failures as locals, so a poll leaves no state
 * behind in the object. What to do after an error answer is decided by the poll schedule
 * functions, not here.
 */
#include "auth/device_flow.h"

#include "auth/poll_schedule.h"
#include "json/object_writer.h"
#include "log/log.h"
#include "platform/device_name.h"
#include "product.h"

namespace vx::auth {
namespace {

// Used when a 429 answer carries no interval.
constexpr std::uint64_t kDefaultRateLimitWait = 60;

// `body` is JSON text from json::ObjectWriter::text(): members in the order
// given; tokens and names are valid UTF-8 already, and anything else is
// replaced rather than refused.
HttpRequest post_json(const std::string& url, const std::string& body) {
  return HttpRequest(HttpMethod::Post, url).json(body);
}

// Goes through HttpError so that a malformed body is worded like the HTTP client's own decoding
// errors.
AuthError undecodable(const std::string& detail) {
  return AuthError::network(HttpError::decode(detail).display());
}

// Reads a whole 2xx body as `Record` with `reader`; any failure is Network.
template <class Record, class Reader>
Task<Result<Record, AuthError>> read_record(HttpResponse& response, Reader reader) {
  // The response is held by reference across this suspension, so callers await the task while
  // their response is still alive.
  auto body = co_await response.text();
  if (!body) {
    co_return err(AuthError::network(body.error().display()));
  }
  auto record = reader(*body);
  if (!record) {
    co_return err(undecodable(record.error()));
  }
  co_return std::move(record).value();
}

// A failure answer's body as ApiErrorResponse, or why it is not one.
Task<Result<ApiErrorResponse, std::string>> read_error_answer(HttpResponse& response) {
  auto body = co_await response.text();
  if (!body) {
    co_return err(body.error().display());
  }
  co_return read_api_error_response(*body);
}

// "HTTP {status}: {body}", the body empty when it cannot be read.
Task<AuthError> server_error(HttpResponse& response) {
  // A body that fails to arrive must not hide the status: a 503 then reads "HTTP 503: " with
  // nothing after it.
  auto body = co_await response.text();
  co_return AuthError::server("HTTP " + std::to_string(response.status()) + ": " +
                              (body ? *body : std::string()));
}

}  // namespace

Result<DeviceFlow, std::string> DeviceFlow::create(const RuntimeHandle& runtime, Options options) {
  HttpClientOptions http_options;
  http_options.total_timeout = std::chrono::seconds(30);
  http_options.user_agent = std::string(kSignInUserAgent);
  auto http = HttpClient::create(runtime, std::move(http_options));
  if (!http) {
    return err(http.error().display());
  }
  return DeviceFlow(std::move(options), std::move(http).value());
}

Task<Result<DeviceCodeResponse, AuthError>> DeviceFlow::request_device_code() const {
  json::ObjectWriter body;
  body.add_string("client_id", kClientId)
      .add_string("client_version", kProductVersion)
      .add_string("device_name", platform::device_name())
      .add_string("scope", kRequestedScope);
  auto response = co_await http_.send(post_json(options_.api_url + "/device/code", body.text()));
  if (!response) {
    co_return err(AuthError::network(response.error().display()));
  }
  // Exactly 200 counts as success; another 2xx such as 204 falls through to the server error
  // below.
  if (response->status() == 200) {
    co_return co_await read_record<DeviceCodeResponse>(*response, read_device_code_response);
  }
  if (response->status() == 429) {
    auto answer = co_await read_record<ApiErrorResponse>(*response, read_api_error_response);
    if (!answer) {
      co_return err(std::move(answer).error());
    }
    // An interval of 120 in the answer is passed on as 120; an absent one becomes 60.
    co_return err(AuthError::rate_limited(answer->interval.value_or(kDefaultRateLimitWait)));
  }
  co_return err(co_await server_error(*response));
}

Task<Result<TokenResponse, AuthError>> DeviceFlow::poll_for_token(DeviceCodeResponse code) const {
  const Clock& clock = *options_.clock;
  // The window is counted from the start of the poll, not from when the code was issued.
  // from_service bounds the addition, however large expires_in is.
  const auto deadline = clock.now() + poll::from_service(code.expires_in);
  poll::Seconds interval = poll::usable_interval(code.interval);
  std::uint32_t failures = 0;

  // Members in alphabetical order.
  const std::string body = json::ObjectWriter()
                               .add_string("client_id", kClientId)
                               .add_string("device_code", code.device_code)
                               .add_string("grant_type", kDeviceGrantType)
                               .text();
  const std::string url = options_.api_url + "/device/token";

  for (;;) {
    // Checked before sleeping too, so an expires_in of 0, or a back-off that used up the window,
    // ends the poll without another wait.
    if (clock.now() >= deadline) {
      co_return err(AuthError::timed_out());
    }
    co_await options_.sleeper->sleep(interval);
    // The sleep is not shortened to fit the window, so time may have run out meanwhile; this keeps
    // a request from going out with an expired code.
    if (clock.now() >= deadline) {
      co_return err(AuthError::timed_out());
    }
    PollExchange exchange = co_await poll_once(url, body);
    // Only a request that got no response at all lands here and is retried with back-off.
    if (auto* unanswered = std::get_if<HttpError>(&exchange)) {
      ++failures;
      const poll::Seconds wait = poll::network_backoff(interval, failures);
      log::warn(log::kAuthDeviceFlow, "poll network error (attempt {}): {}. Retrying in {}s",
                failures, unanswered->display(), wait.count());
      // This wait comes on top of the regular one at the head of the loop: with an interval of 5
      // s, the first failure puts 10 + 5 s before the next request.
      co_await options_.sleeper->sleep(wait);
      continue;
    }
    // Any answer, even a refusal, ends the run of network failures, so the next back-off starts
    // again from one doubling.
    failures = 0;
    // Holds either the tokens or the error from reading a success answer. Both end the poll: a
    // success body that cannot be read is not asked for again.
    if (auto* tokens = std::get_if<Result<TokenResponse, AuthError>>(&exchange)) {
      co_return std::move(*tokens);
    }
    const auto& answer = std::get<Result<ApiErrorResponse, std::string>>(exchange);
    if (!answer) {
      log::warn(log::kAuthDeviceFlow, "failed to parse poll error response: {}", answer.error());
      // Not fatal, since a gateway may answer 502 with an HTML page; polling goes on at the
      // unchanged interval until the deadline.
      continue;
    }
    auto decision = poll::after_error_answer(*answer, interval);
    if (auto* failure = std::get_if<AuthError>(&decision)) {
      co_return err(std::move(*failure));
    }
    const auto& keep_polling = std::get<poll::KeepPolling>(decision);
    // Kept for all later rounds, so successive slow_down answers without an interval add up: 5,
    // 10, 15 s.
    interval = keep_polling.interval;
    if (keep_polling.slowed_down) {
      log::info(log::kAuthDeviceFlow, "server requested slow_down, new interval: {}s",
                interval.count());
    }
  }
}

// Sorts one exchange by how the loop must react, which is why the alternatives have distinct error
// types: HttpError means retry with back-off, a token result ends the poll, and an error answer
// goes to the schedule. Any status outside the success range, a 500 included, is read as an error
// answer.
Task<DeviceFlow::PollExchange> DeviceFlow::poll_once(const std::string& url,
                                                     const std::string& body) const {
  auto response = co_await http_.send(post_json(url, body));
  if (!response) {
    co_return PollExchange(std::move(response).error());
  }
  if (response->is_success()) {
    co_return PollExchange(co_await read_record<TokenResponse>(*response, read_token_response));
  }
  co_return PollExchange(co_await read_error_answer(*response));
}

Task<Result<RefreshResponse, AuthError>> DeviceFlow::refresh_tokens(
    std::string refresh_token) const {
  json::ObjectWriter body;
  body.add_string("client_id", kClientId).add_string("refresh_token", refresh_token);
  auto response = co_await http_.send(post_json(options_.api_url + "/device/refresh", body.text()));
  if (!response) {
    co_return err(AuthError::network(response.error().display()));
  }
  if (response->status() == 200) {
    co_return co_await read_record<RefreshResponse>(*response, read_refresh_response);
  }
  // Told apart from the other failures because the refresh token itself was refused; the body is
  // not read.
  if (response->status() == 401) {
    co_return err(AuthError::session_expired());
  }
  co_return err(co_await server_error(*response));
}

}  // namespace vx::auth
