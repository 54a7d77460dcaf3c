// Protocol steps the devserver tests repeat: each sends the requests a client
// would and checks every answer on the way.
#pragma once

#include <string>

#include "devserver/http_client.h"

namespace vx::testing {

inline constexpr const char* kClientId = "vellumox-qorv-desktop";
inline constexpr const char* kDeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";
inline constexpr const char* kInitialCursorQuery = "cursor=1970-01-01T00%3A00%3A00Z";

// Lower-case hex SHA-256, computed independently of the server.
std::string sha256_of(const std::string& bytes);

json device_code_body();
json token_poll_body(const std::string& device_code);

// POST /api/v1/device/code, expecting 200; the DeviceCodeResponse.
json request_device_code(const Http& http);

// upload/init, PUT, complete for `bytes` under `name`; the file id.
std::string upload(const Http& http, const std::string& token, const std::string& name,
                   const std::string& bytes);

// upload/init only; the UploadInit record.
json upload_init(const Http& http, const std::string& token, const std::string& name,
                 const std::string& bytes);

// GET /api/v1/sync/delta with `cursor_query` ("cursor=..."), expecting 200; the data.
json delta(const Http& http, const std::string& token, const std::string& cursor_query);
std::string cursor_query(const std::string& cursor);

// The bytes behind /sync/download/{id}, fetched from the pre-signed address.
std::string download(const Http& http, const std::string& token, const std::string& id);

}  // namespace vx::testing
