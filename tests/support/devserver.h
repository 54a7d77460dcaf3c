// A real vellumox-devserver process for integration tests, with blocking
// helpers for its admin calls.
//
// Every helper throws DevServerError when the server cannot be reached or
// refuses the call; GoogleTest reports the message as the test's failure.
// Helpers may be called from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::testing {

// The account that exists when the server starts without any --user.
inline constexpr const char* kDemoEmail = "demo@vellumox.test";
inline constexpr const char* kDemoName = "Demo User";

// Every pre-signed storage address has a path starting with this, so a fault
// rule on it hits the uploads (PUT) or downloads (GET) of file bytes.
inline constexpr const char* kStoragePathPrefix = "/storage/";

class DevServerProcess;

class DevServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DevServerOptions {
  // Device codes are approved for the demo user (or the first user) when issued.
  bool auto_approve = false;
  std::int64_t access_ttl_secs = 900;
  std::int64_t refresh_ttl_secs = 2592000;
  // `interval` and `expires_in` of issued device codes. With interval 0 the
  // server never answers "slow_down" (for clients whose sleeps are simulated).
  std::int64_t device_interval_secs = 5;
  std::int64_t device_expires_in_secs = 900;
  // Lifetime of pre-signed storage addresses.
  std::int64_t url_ttl_secs = 600;
  // Reuse this data dir (created if missing, never removed). Absent: a fresh
  // temporary dir, removed when the DevServer is destroyed unless the
  // environment variable VX_DEVSERVER_KEEP_DATA is set (to read its log).
  std::optional<std::filesystem::path> data_dir;
  // Further command-line arguments, e.g. {"--user", "a@b.test", "--name", "A"}.
  std::vector<std::string> extra_args;
};

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_expires_in = 0;
  std::int64_t refresh_expires_in = 0;
};

struct UserRecord {
  std::string id;
  std::string email;
  std::string name;
  std::optional<std::string> practice_name;
};

struct StoredFile {
  std::string id;
  std::string file_name;
  std::int64_t file_size = 0;
  std::string file_type;
  std::optional<std::string> checksum;  // lower-case hex SHA-256
  std::string updated_at;
  std::optional<std::string> bytes;  // only when asked for
};

// The next `times` requests whose method and path match are treated as below,
// in this order: delayed by delay_ms; dropped without any answer when
// drop_connection; answered with status/body/content_type instead of the real
// handler when status != 0; their body cut off after cut_body_after bytes
// (the connection closes, Content-Length still announces the full body);
// their request and response bodies moved at bytes_per_sec when above 0.
// Rules are tried in the order they were added; admin calls never match.
struct FaultRule {
  std::string method;       // "GET", "PUT", ...; empty matches every method
  std::string path_prefix;  // prefix of the request path without query, e.g. "/api/v1/sync/delta"
  int times = 1;
  int status = 0;  // 0: the real handler answers
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;
  std::int64_t cut_body_after = -1;  // -1: no cut
  bool drop_connection = false;
  std::int64_t bytes_per_sec = 0;  // 0: as fast as they can
};

class DevServer {
 public:
  // Starts the server on 127.0.0.1 with an ephemeral port and waits until it
  // listens. Throws DevServerError when it does not come up.
  static std::unique_ptr<DevServer> start(DevServerOptions options = {});

  // Stops the process; removes the data dir unless it was given in the options.
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Stops the process (SIGTERM, then SIGKILL after 10 s); state stays on disk.
  // Requests meanwhile fail to connect.
  void stop();
  // Stops the process if it runs and starts it again with the same data dir
  // and the same port, so origins and pre-signed addresses stay valid.
  void restart();
  bool running() const;

  const std::string& origin() const { return origin_; }  // "http://127.0.0.1:PORT"
  std::string api_url() const { return origin_ + "/api/v1"; }
  int port() const { return port_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The server's request log: one line per request.
  std::filesystem::path log_path() const { return data_dir_ / "devserver.log"; }

  // Accounts and sessions.
  UserRecord create_user(const std::string& email, const std::string& name,
                         const std::optional<std::string>& practice_name = std::nullopt);
  std::vector<UserRecord> list_users();
  TokenPair issue_tokens(const std::string& email);
  // Access tokens expire now (refresh tokens too when include_refresh): API
  // calls answer 401 and a refresh still works unless include_refresh.
  void expire_tokens(const std::string& email, bool include_refresh = false);
  // Every token of the user stops working, refresh tokens included.
  void revoke_tokens(const std::string& email);

  // Device authorization.
  void approve_device(const std::string& user_code, const std::string& email = kDemoEmail);
  void deny_device(const std::string& user_code);

  // Files, as the service holds them (each change shows in the change feed).
  std::string put_file(const std::string& email, const std::string& file_name,
                       const std::string& bytes,
                       const std::string& file_type = "application/octet-stream");
  void delete_file(const std::string& email, const std::string& id);
  // A rename made on the service itself: the file keeps its id and bytes.
  void rename_file(const std::string& email, const std::string& id, const std::string& file_name);
  std::vector<StoredFile> list_files(const std::string& email, bool include_bytes = false);
  std::string file_bytes(const std::string& email, const std::string& id);

  // Faults.
  void add_fault(const FaultRule& rule);
  void clear_faults();

  // Moves the server's clock forward for every expiry check (tokens, device
  // codes, pre-signed addresses), so tests need not sleep. Not persisted.
  void advance_clock(std::int64_t seconds);

 private:
  explicit DevServer(DevServerOptions options);
  void launch(int port);

  DevServerOptions options_;
  std::filesystem::path data_dir_;
  bool owns_data_dir_ = false;
  std::unique_ptr<DevServerProcess> process_;
  int port_ = 0;
  std::string origin_;
};

}  // namespace vx::testing
