// The admin helpers of DevServer: one blocking HTTP call each.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "support/devserver.h"

namespace vx::testing {
namespace {

using nlohmann::json;

// Turns each DevServer helper's arguments into a request to the server at origin_ and its answer
// back into plain structs. AdminCall carries the shared path: client() opens a connection object,
// check() rejects a failed exchange, and parse() reads the JSON; both throw DevServerError with
// the method and route in front. Helpers with a JSON body go through post(), which does all three,
// while GET, PUT and DELETE helpers mostly chain the steps themselves.
struct AdminCall {
  // A reference, not a copy: the string must outlive the AdminCall. The helpers bind it to origin_
  // and drop the call before they return.
  const std::string& origin;

  httplib::Client client() const {
    httplib::Client c(origin);
    c.set_connection_timeout(10);
    c.set_read_timeout(60);
    return c;
  }

  // A Result is false when no response arrived, so that test must come before any use of result->.
  // The response is returned by value because the Result is often a temporary. A 404 with body
  // "gone" throws "GET /admin/users: HTTP 404: gone".
  static httplib::Response check(const httplib::Result& result, const std::string& what) {
    if (!result) {
      throw DevServerError(what + ": " + httplib::to_string(result.error()));
    }
    if (result->status < 200 || result->status > 299) {
      throw DevServerError(what + ": HTTP " + std::to_string(result->status) + ": " + result->body);
    }
    return *result;
  }

  // An empty body is not valid JSON and throws too, so routes whose answers pass through here must
  // send some JSON.
  static json parse(const httplib::Response& response, const std::string& what) {
    try {
      return json::parse(response.body);
    } catch (const json::exception& e) {
      throw DevServerError(what + ": bad answer: " + e.what());
    }
  }

  // The answer is parsed even when the caller ignores it, so a 2xx with a malformed body still
  // throws.
  json post(const std::string& path, const json& body) const {
    auto c = client();
    return parse(check(c.Post(path, body.dump(), "application/json"), "POST " + path),
                 "POST " + path);
  }

  // Returns the body untouched, since file contents need not be JSON; only the status is checked.
  std::string get_raw(const std::string& path, const httplib::Params& params) const {
    auto c = client();
    return check(c.Get(path, params, httplib::Headers{}), "GET " + path).body;
  }
};

UserRecord to_user(const json& j) {
  UserRecord u{j.at("id"), j.at("email"), j.at("name"), std::nullopt};
  // Absent and null both leave practice_name as nullopt. The contains() test must come first:
  // operator[] on a const json requires the key to exist.
  if (j.contains("practice_name") && j["practice_name"].is_string()) {
    u.practice_name = j["practice_name"].get<std::string>();
  }
  return u;
}

StoredFile to_file(const json& j) {
  StoredFile f;
  // at() throws when the key is missing, so these fields are required, unlike checksum below.
  f.id = j.at("id");
  f.file_name = j.at("file_name");
  f.file_size = j.at("file_size");
  f.file_type = j.at("file_type");
  if (j.contains("checksum") && j["checksum"].is_string())
    f.checksum = j["checksum"];
  f.updated_at = j.at("updated_at");
  return f;
}

}  // namespace

UserRecord DevServer::create_user(const std::string& email, const std::string& name,
                                  const std::optional<std::string>& practice_name) {
  json body = {{"email", email}, {"name", name}};
  // With nullopt the key is left out altogether; an empty string is still sent.
  if (practice_name)
    body["practice_name"] = *practice_name;
  return to_user(AdminCall{origin_}.post("/admin/users", body));
}

std::vector<UserRecord> DevServer::list_users() {
  AdminCall call{origin_};
  auto c = call.client();
  // Kept in a named variable because the loop below iterates over a reference into it.
  const json answer = AdminCall::parse(AdminCall::check(c.Get("/admin/users"), "GET /admin/users"),
                                       "GET /admin/users");
  std::vector<UserRecord> users;
  for (const auto& u : answer.at("users"))
    users.push_back(to_user(u));
  return users;
}

TokenPair DevServer::issue_tokens(const std::string& email) {
  // A braced list made only of pairs that start with a string becomes a JSON object, here
  // {"email": ...}.
  const json j = AdminCall{origin_}.post("/admin/tokens", {{"email", email}});
  return TokenPair{j.at("access_token"), j.at("refresh_token"), j.at("expires_in"),
                   j.at("refresh_expires_in")};
}

void DevServer::expire_tokens(const std::string& email, bool include_refresh) {
  AdminCall{origin_}.post("/admin/tokens/expire",
                          {{"email", email}, {"include_refresh", include_refresh}});
}

void DevServer::revoke_tokens(const std::string& email) {
  AdminCall{origin_}.post("/admin/tokens/revoke", {{"email", email}});
}

void DevServer::approve_device(const std::string& user_code, const std::string& email) {
  AdminCall{origin_}.post("/admin/device/approve", {{"user_code", user_code}, {"email", email}});
}

void DevServer::deny_device(const std::string& user_code) {
  AdminCall{origin_}.post("/admin/device/deny", {{"user_code", user_code}});
}

std::string DevServer::put_file(const std::string& email, const std::string& file_name,
                                const std::string& bytes, const std::string& file_type) {
  AdminCall call{origin_};
  auto c = call.client();
  // The body is taken up by the raw bytes, so the file's details travel in the query, which
  // append_query_params encodes.
  const std::string path = httplib::append_query_params(
      "/admin/files", {{"email", email}, {"file_name", file_name}, {"file_type", file_type}});
  const httplib::Response response =
      AdminCall::check(c.Put(path, bytes, "application/octet-stream"), "PUT /admin/files");
  return AdminCall::parse(response, "PUT /admin/files").at("id");
}

void DevServer::delete_file(const std::string& email, const std::string& id) {
  AdminCall call{origin_};
  auto c = call.client();
  const std::string path =
      httplib::append_query_params("/admin/files", {{"email", email}, {"id", id}});
  // Only the status matters here; the body is not parsed, so an empty answer is fine.
  AdminCall::check(c.Delete(path), "DELETE /admin/files");
}

void DevServer::rename_file(const std::string& email, const std::string& id,
                            const std::string& file_name) {
  AdminCall{origin_}.post("/admin/files/rename",
                          {{"email", email}, {"id", id}, {"file_name", file_name}});
}

std::vector<StoredFile> DevServer::list_files(const std::string& email, bool include_bytes) {
  AdminCall call{origin_};
  auto c = call.client();
  const std::string path = httplib::append_query_params("/admin/files", {{"email", email}});
  const json answer =
      AdminCall::parse(AdminCall::check(c.Get(path), "GET /admin/files"), "GET /admin/files");
  std::vector<StoredFile> files;
  for (const auto& f : answer.at("files")) {
    files.push_back(to_file(f));
    // One more request per file: three files with bytes cost four requests. A failed fetch throws
    // and discards the whole list.
    if (include_bytes)
      files.back().bytes = file_bytes(email, files.back().id);
  }
  return files;
}

std::string DevServer::file_bytes(const std::string& email, const std::string& id) {
  return AdminCall{origin_}.get_raw("/admin/files/content", {{"email", email}, {"id", id}});
}

void DevServer::add_fault(const FaultRule& rule) {
  // Each of these fields is sent whatever its value, so the server receives the rule's defaults as
  // well.
  AdminCall{origin_}.post("/admin/faults", {{"method", rule.method},
                                            {"path_prefix", rule.path_prefix},
                                            {"times", rule.times},
                                            {"status", rule.status},
                                            {"body", rule.body},
                                            {"content_type", rule.content_type},
                                            {"delay_ms", rule.delay_ms},
                                            {"cut_body_after", rule.cut_body_after},
                                            {"drop_connection", rule.drop_connection},
                                            {"bytes_per_sec", rule.bytes_per_sec}});
}

void DevServer::clear_faults() {
  AdminCall call{origin_};
  auto c = call.client();
  AdminCall::check(c.Delete("/admin/faults"), "DELETE /admin/faults");
}

void DevServer::advance_clock(std::int64_t seconds) {
  AdminCall{origin_}.post("/admin/clock", {{"advance_secs", seconds}});
}

}  // namespace vx::testing
