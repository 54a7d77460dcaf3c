// What a route answers, before it is written to the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blob_store.h"
#include "json_body.h"

namespace httplib {
struct Response;
}

namespace vx::devserver {

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::optional<OpenBlob> blob;  // streamed in place of `body`
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply json_reply(int status, const json& value);
// The API envelope: {"success": true, "data": data, "error": null}.
Reply envelope(const json& data);
// {"success": false, "data": null, "error": message}.
Reply envelope_error(int status, const std::string& message);
// The device endpoints' error record: {"error", "message", "interval"}.
Reply oauth_error(int status, const std::string& error, const std::string& message,
                  std::optional<std::int64_t> interval = std::nullopt);
Reply text_reply(int status, const std::string& content_type, std::string body);

// Writes the reply; with `cut_after` >= 0 only that many body bytes are sent
// and the connection is closed, while Content-Length announces them all;
// with `bytes_per_sec` > 0 the body is sent at that rate.
void write_reply(Reply reply, std::int64_t cut_after, std::int64_t bytes_per_sec,
                 httplib::Response& response);

// Bytes of the body, as far as known without streaming it.
std::int64_t body_size(const Reply& reply);

}  // namespace vx::devserver
