/*
 * Sends single HTTP requests with cpp-httplib and flattens each result into an Answer. Every
 * request builds a new client for the stored origin, so no connection or header carries over to
 * the next, and a transport failure comes back as data that the test can examine.
 */
#include "devserver/http_client.h"

#include <gtest/gtest.h>

namespace vx::testing {
namespace {

// A failed result holds no response to read, so the status stays 0 and the body empty, even if
// part of it had arrived.
Answer to_answer(const httplib::Result& result) {
  Answer answer;
  answer.error = result.error();
  if (result) {
    answer.status = result->status;
    answer.body = result->body;
    answer.content_type = result->get_header_value("Content-Type");
  }
  return answer;
}

}  // namespace

json Answer::body_json() const {
  // With exceptions off, bad input yields a discarded value, which the next line reports along
  // with the body.
  const json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << body;
  return parsed;
}

httplib::Client Http::client() const {
  httplib::Client c(origin_);
  c.set_connection_timeout(10);
  c.set_read_timeout(30);
  return c;
}

httplib::Headers Http::bearer_header(const std::string& bearer) {
  if (bearer.empty())
    return {};
  return {{"Authorization", "Bearer " + bearer}};
}

Answer Http::get(const std::string& path_and_query, const std::string& bearer) const {
  return to_answer(client().Get(path_and_query, bearer_header(bearer)));
}

Answer Http::del(const std::string& path, const std::string& bearer) const {
  return to_answer(client().Delete(path, bearer_header(bearer)));
}

Answer Http::post(const std::string& path, const std::string& body,
                  const std::string& bearer) const {
  return to_answer(client().Post(path, bearer_header(bearer), body, "application/json"));
}

Answer Http::post_with_type(const std::string& path, const std::string& body,
                            const std::string& content_type) const {
  return to_answer(client().Post(path, body, content_type));
}

Answer Http::put(const std::string& path_and_query, const std::string& body,
                 const httplib::Headers& headers) const {
  return to_answer(client().Put(path_and_query, headers, body, "application/octet-stream"));
}

std::string Http::path_of(const std::string& url) {
  // The search for the path starts after "://", or its slashes would be taken for the path. With
  // "http" the marker is at 4, so the search begins at 7. Input that is already a path comes back
  // unchanged, and a URL without a path gives "/".
  const auto scheme = url.find("://");
  const auto path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? "/" : url.substr(path);
}

}  // namespace vx::testing
