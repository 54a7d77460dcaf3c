// Internal to src/api: what every copy of one ApiClient shares, and the
// pieces the endpoint files build requests from.
#pragma once

#include <optional>
#include <shared_mutex>
#include <string>

#include "api/api_client.h"

namespace vx {

struct ApiClient::Shared {
  Shared(std::string base, HttpClient client, RetryTiming retry_timing, LowSpeedLimit storage,
         std::optional<std::string> access, std::optional<std::string> refresh)
      : base_url(std::move(base)),
        http(std::move(client)),
        timing(std::move(retry_timing)),
        storage_low_speed(storage),
        access_token(std::move(access)),
        refresh_token(std::move(refresh)) {}

  std::string base_url;
  HttpClient http;
  RetryTiming timing;
  LowSpeedLimit storage_low_speed;

  mutable std::shared_mutex token_lock;  // held only to copy or replace the pair
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
};

// Sends one request and turns a failure below the status level into
// Network.
Task<SyncResult<HttpResponse>> send_request(HttpClient http, HttpRequest request);

// The JSON text of a request body, members in ascending byte order of their
// names (nlohmann::json objects are ordered maps); invalid UTF-8 is
// replaced rather than thrown on.
std::string json_text(const nlohmann::json& body);

}  // namespace vx
