// A plain HTTP client for the devserver's own tests: cpp-httplib, with the
// JSON bodies and bearer header the protocol uses, and nothing of src/api.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vx::testing {

using nlohmann::json;

struct Answer {
  int status = 0;  // 0: no answer (connection failed, dropped, cut off)
  std::string body;
  std::string content_type;
  httplib::Error error = httplib::Error::Success;

  // The body as JSON; a failed test assertion when it is not.
  json body_json() const;
};

class Http {
 public:
  explicit Http(const std::string& origin) : origin_(origin) {}

  Answer get(const std::string& path_and_query, const std::string& bearer = "") const;
  Answer del(const std::string& path, const std::string& bearer = "") const;
  // POST with Content-Type application/json.
  Answer post(const std::string& path, const std::string& body,
              const std::string& bearer = "") const;
  Answer post(const std::string& path, const json& body, const std::string& bearer = "") const {
    return post(path, body.dump(), bearer);
  }
  Answer post_with_type(const std::string& path, const std::string& body,
                        const std::string& content_type) const;
  Answer put(const std::string& path_and_query, const std::string& body,
             const httplib::Headers& headers = {}) const;
  // Absolute URLs (pre-signed addresses) are reduced to path and query.
  static std::string path_of(const std::string& url);

 private:
  httplib::Client client() const;
  static httplib::Headers bearer_header(const std::string& bearer);

  std::string origin_;
};

}  // namespace vx::testing
