// Internal to src/api: what every copy of one ApiClient shares, and the
// pieces the endpoint files build requests from.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "api/api_client.h"

namespace vx {

struct ApiClient::Shared {
  Shared(std::string base, HttpClient client, RetryTiming retry_timing, LowSpeedLimit storage,
         std::shared_ptr<SessionAccess> session_access)
      : base_url(std::move(base)),
        http(std::move(client)),
        timing(std::move(retry_timing)),
        storage_low_speed(storage),
        session(std::move(session_access)) {}

  std::string base_url;
  HttpClient http;
  RetryTiming timing;
  LowSpeedLimit storage_low_speed;
  std::shared_ptr<SessionAccess> session;

  // The access token the latest authorised call was refused with, so a
  // renewal can tell whether that token has been replaced meanwhile.
  std::mutex rejected_lock;
  std::string rejected_token;
};

// Sends one request and turns a failure below the status level into
// Network.
Task<SyncResult<HttpResponse>> send_request(HttpClient http, HttpRequest request);

}  // namespace vx
