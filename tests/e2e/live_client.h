// The real client of one throw-away user, signed in to its own devserver,
// with everything the fault-tolerance tests look at: the folder and the
// account as trees, the tray's lines, the client's log, the service's
// request log and the state database; and the means to hold a request at
// the service, kill the client and start it again.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/test_user.h"
#include "e2e/client_process.h"
#include "support/devserver.h"

namespace vx::testing {

// Relative key -> SHA-256 (lower-case hex) of the contents.
using Tree = std::map<std::string, std::string>;

std::string sha256_hex(const std::string& bytes);

// One line of the devserver's request log.
struct LoggedRequest {
  std::string method;
  std::string path;  // decoded, without the query
  std::string status;
};

inline constexpr const char* kIdleLine = "item 1: All files synced (disabled)";
inline constexpr const char* kOfflineLine =
    "item 1: Offline \u2014 waiting for connection (disabled)";
inline constexpr const char* kLoginRequiredLine = "item 1: Login required (disabled)";

class LiveClient {
 public:
  explicit LiveClient(DevServerOptions options = {});
  ~LiveClient();
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  DevServer& server() { return *server_; }
  const TestUser& user() const { return user_; }
  std::filesystem::path folder() const { return user_.home / "Vellumox"; }
  std::filesystem::path database() const { return user_.config_dir() / "data" / "sync.db"; }

  // Starts the client; the first start writes its configuration and stores
  // a sign-in as an earlier run would have. REQUIRES: not running.
  void start();
  // SIGKILL; the process is reaped. Postcondition: not running.
  void kill();
  // "Quit Vellumox"; the client must exit with status 0.
  void quit();
  bool running() const { return process_.has_value(); }
  ClientProcess& process() { return *process_; }

  // The number of tray lines printed since the last start.
  std::size_t mark() const;
  // Iff the tray printed a line starting with `prefix` at or after `from`.
  bool printed_since(std::size_t from, std::string_view prefix) const;
  // Waits for such a line; adds a failure and answers false after `limit`.
  bool wait_printed(std::size_t from, std::string_view prefix,
                    std::chrono::seconds limit = std::chrono::seconds(90));

  std::string log() const;
  bool logged(std::string_view fragment) const;
  bool wait_logged(std::string_view fragment,
                   std::chrono::seconds limit = std::chrono::seconds(90));

  // The next request matching `method` and `path_prefix` will be held at
  // the service for `delay` before it is served.
  void hold(const std::string& method, const std::string& path_prefix,
            std::chrono::milliseconds delay);
  // Waits until every fault rule has been used up, so a held request has
  // arrived; false and a failure after `limit`.
  bool wait_faults_used(std::chrono::seconds limit = std::chrono::seconds(60));
  std::size_t fault_rules_left();

  Tree local_tree() const;
  Tree remote_tree();
  // Temporary download files anywhere in the folder.
  std::vector<std::string> temp_files() const;
  // The answer of PRAGMA integrity_check on sync.db ("ok" when sound).
  // REQUIRES: the client is not running.
  std::string integrity_check() const;
  std::vector<LoggedRequest> requests() const;

  // Both trees and the temporary files, for failure messages.
  std::string describe();
  // "Sync Now", then waits for a pass that started afterwards to end (with
  // any status but Syncing).
  bool sync_now(std::chrono::seconds limit = std::chrono::seconds(90));
  // "Sync Now" until the folder equals the account and no temporary file
  // remains; false after `limit`.
  bool converge(std::chrono::seconds limit = std::chrono::seconds(120));

  // Polls `done` until it holds; false after `limit`.
  static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(20));

 private:
  void configure();

  TestUser user_;
  std::unique_ptr<DevServer> server_;
  std::optional<ClientProcess> process_;
  bool configured_ = false;
};

}  // namespace vx::testing
