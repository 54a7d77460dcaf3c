/*
 * Runs the device-code and file-sync requests in protocol order over a caller's Http client. An
 * upload registers name, size and checksum, PUTs the bytes to the address in the reply and then
 * completes; a download asks the API for an address and reads it without the token. The checks use
 * EXPECT, which records a failure without stopping the function. Nothing is kept between calls:
 * ids, tokens and cursors travel through arguments and return values.
 */
#include "devserver/flows.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace vx::testing {

// EVP_Digest sets size to 32 for SHA-256, giving 64 characters. Each byte yields its high half
// first: 0x2d becomes '2', then 'd'.
std::string sha256_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

json device_code_body() {
  return json{{"client_id", kClientId},
              {"client_version", "0.1.0"},
              {"device_name", "test-host"},
              {"scope", "sync:read sync:write files:read files:write"}};
}

json token_poll_body(const std::string& device_code) {
  return json{{"client_id", kClientId}, {"device_code", device_code}, {"grant_type", kDeviceGrant}};
}

json request_device_code(const Http& http) {
  const Answer answer = http.post("/api/v1/device/code", device_code_body());
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.body_json();
}

// The bytes are only hashed and measured here, not sent, which lets the server answer that it
// already has them.
json upload_init(const Http& http, const std::string& token, const std::string& name,
                 const std::string& bytes) {
  const Answer init = http.post("/api/v1/sync/upload/init",
                                json{{"checksum", sha256_of(bytes)},
                                     {"file_name", name},
                                     {"file_size", bytes.size()},
                                     {"file_type", "application/octet-stream"}},
                                token);
  EXPECT_EQ(init.status, 200) << init.body;
  return init.body_json()["data"];
}

std::string upload(const Http& http, const std::string& token, const std::string& name,
                   const std::string& bytes) {
  const json ticket = upload_init(http, token, name, bytes);
  const std::string file_id = ticket.value("file_id", "");
  const std::string url = ticket.value("upload_url", "");
  if (url.empty())
    return file_id;  // identical content already held
  // No bearer is passed, because storage refuses a signed request that carries one.
  const Answer put = http.put(Http::path_of(url), bytes);
  EXPECT_EQ(put.status, 200) << put.body;
  // Completion must follow the PUT; without stored bytes the server answers 409.
  const Answer done = http.post("/api/v1/sync/upload/complete", json{{"file_id", file_id}}, token);
  EXPECT_EQ(done.status, 200) << done.body;
  return file_id;
}

json delta(const Http& http, const std::string& token, const std::string& query) {
  const Answer answer = http.get("/api/v1/sync/delta?" + query, token);
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.body_json()["data"];
}

// Encoding keeps characters such as ':' from being misread in the query: it becomes %3A, as in
// kInitialCursorQuery.
std::string cursor_query(const std::string& cursor) {
  return "cursor=" + httplib::detail::encode_query_param(cursor);
}

std::string download(const Http& http, const std::string& token, const std::string& id) {
  const Answer info = http.get("/api/v1/sync/download/" + id, token);
  EXPECT_EQ(info.status, 200) << info.body;
  const std::string url = info.body_json()["data"].value("download_url", "");
  const Answer bytes = http.get(Http::path_of(url));
  EXPECT_EQ(bytes.status, 200) << bytes.body;
  return bytes.body;
}

}  // namespace vx::testing
