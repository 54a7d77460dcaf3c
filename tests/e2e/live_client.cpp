/*
 * Runs one client process against its own devserver and reads back what both sides hold. start()
 * sets up configuration and sign-in once, then launches the process; kill() and quit() drop only
 * the process, so the next start() meets the files the last one left. Waits on tray output take
 * mark() first, act, and then look only at lines from that index on. Local and remote trees share
 * one form, relative path to checksum, so converge() can compare them with ==.
 */
#include "e2e/live_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "auth/credential_store.h"
#include "clock/clock.h"
#include "crypto/checksum.h"
#include "platform/secret_store.h"

namespace vx::testing {
namespace {

// Compares whole path components at any depth: "a/.vellumox-trash/b" matches,
// "a/.vellumox-trash2/b" does not.
bool in_trash(const std::filesystem::path& relative) {
  for (const auto& part : relative) {
    if (part == ".vellumox-trash") {
      return true;
    }
  }
  return false;
}

bool is_temp_download(const std::filesystem::path& path) {
  return path.filename().string().ends_with("vellumox.tmp");
}

}  // namespace

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each byte gives two digits, high half first: 0xa3 becomes "a3", so the 32-byte digest yields
  // 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

LiveClient::LiveClient(DevServerOptions options) : server_(DevServer::start(std::move(options))) {}

LiveClient::~LiveClient() {
  // The client must end before the server and user it works with; the explicit reset keeps that
  // order even if the members are rearranged.
  process_.reset();
}

void LiveClient::configure() {
  write_file(user_.config_file(), "sync_folder = \"" + folder().string() + "\"\napi_url = \"" +
                                      server_->api_url() + "\"\nweb_url = \"" + server_->origin() +
                                      "\"\npoll_interval_secs = 1\n");
  const auto tokens = server_->issue_tokens(kDemoEmail);
  // The id stays empty until the server's user list supplies the one matching the email.
  auth::UserInfo demo{"", kDemoEmail, kDemoName, std::nullopt, std::nullopt};
  for (const auto& listed : server_->list_users()) {
    if (listed.email == kDemoEmail) {
      demo.id = listed.id;
    }
  }
  const auth::CredentialStore store(platform::make_user_secret_store());
  // Both times are absolute: now plus 900 s (15 minutes) and now plus 2592000 s (30 days). A
  // failed save returns here with configured_ still false, so the next start() sets up again.
  ASSERT_TRUE(
      store
          .save({tokens.access_token, tokens.refresh_token, unix_seconds(SystemClock()) + 900,
                 unix_seconds(SystemClock()) + 2592000, demo})
          .ok());
  configured_ = true;
}

void LiveClient::start() {
  ASSERT_FALSE(running());
  if (!configured_) {
    // A fatal assertion only leaves configure() itself; this wrapper makes start() return too,
    // before a half-configured client is launched.
    ASSERT_NO_FATAL_FAILURE(configure());
  }
  process_.emplace(user_);
}

// SIGKILL cannot be caught, so the client gets no chance to tidy up. The leading :: on the call is
// needed because this method hides the system function of the same name.
void LiveClient::kill() {
  ASSERT_TRUE(running());
  ::kill(process_->pid(), SIGKILL);
  process_.reset();  // reaps it
}

void LiveClient::quit() {
  ASSERT_TRUE(running());
  process_->type("Quit Vellumox");
  // A non-fatal check, so a wrong exit status still reaches the reset below and running() turns
  // false.
  EXPECT_EQ(process_->wait_exit(), 0) << process_->errors();
  process_.reset();
}

// The result is the index of the next line to come. Take it before the action whose output is
// awaited, and take a new one after a restart.
std::size_t LiveClient::mark() const {
  return process_ ? process_->printed().size() : 0;
}

bool LiveClient::printed_since(std::size_t from, std::string_view prefix) const {
  if (!process_) {
    return false;
  }
  const auto lines = process_->printed();
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

bool LiveClient::wait_printed(std::size_t from, std::string_view prefix,
                              std::chrono::seconds limit) {
  if (wait_until([&] { return printed_since(from, prefix); }, limit)) {
    return true;
  }
  std::string all;
  // The empty vector stands in when no client is running, so the failure is still reported.
  for (const auto& line : process_ ? process_->printed() : std::vector<std::string>{}) {
    all += line + "\n";
  }
  ADD_FAILURE() << "the tray did not print \"" << prefix << "\"; it printed:\n" << all;
  return false;
}

std::string LiveClient::log() const {
  return log_text(user_);
}

// Searches the whole log with no starting mark, so a fragment written before the call counts as
// well.
bool LiveClient::logged(std::string_view fragment) const {
  return log().find(fragment) != std::string::npos;
}

bool LiveClient::wait_logged(std::string_view fragment, std::chrono::seconds limit) {
  if (wait_until([&] { return logged(fragment); }, limit, std::chrono::milliseconds(50))) {
    return true;
  }
  ADD_FAILURE() << "no log line with \"" << fragment << "\" in:\n" << log();
  return false;
}

std::size_t LiveClient::fault_rules_left() {
  httplib::Client admin(server_->origin());
  const auto answer = admin.Get("/admin/faults");
  if (!answer || answer->status != 200) {
    // Throws rather than returning a number, since 0 would read as every rule used up.
    throw DevServerError("GET /admin/faults failed");
  }
  return nlohmann::json::parse(answer->body).at("faults").size();
}

void LiveClient::hold(const std::string& method, const std::string& path_prefix,
                      std::chrono::milliseconds delay) {
  FaultRule rule;
  rule.method = method;
  rule.path_prefix = path_prefix;
  rule.delay_ms = static_cast<int>(delay.count());
  server_->add_fault(rule);
}

// Counts all rules on the server, not just those from hold(), so any other rule still listed keeps
// this waiting.
bool LiveClient::wait_faults_used(std::chrono::seconds limit) {
  if (wait_until([&] { return fault_rules_left() == 0; }, limit)) {
    return true;
  }
  ADD_FAILURE() << "fault rules still unused after " << limit.count() << " s";
  return false;
}

Tree LiveClient::local_tree() const {
  Tree tree;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(
      folder(), std::filesystem::directory_options::skip_permission_denied, ec);
  // An error from the listing ends the loop instead of throwing; a missing folder therefore gives
  // an empty tree.
  for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
    const auto relative = walk->path().lexically_relative(folder());
    if (in_trash(relative)) {
      // Stops the descent at the trash folder itself; the increment that follows honours this and
      // steps over its contents.
      walk.disable_recursion_pending();
      continue;
    }
    // is_regular_file() follows links, so links to files need the separate is_symlink() test. The
    // marker is matched only at the top: "Docs/.vellumox-folder-id" would count as an ordinary
    // file.
    if (!walk->is_regular_file() || walk->is_symlink() || is_temp_download(walk->path()) ||
        relative == ".vellumox-folder-id") {
      continue;  // the marker is the client's own, never synced
    }
    // The placeholder can never equal a hex checksum, so converge() sees a difference and tries
    // again.
    auto sum = compute_checksum(walk->path());
    // A file replaced between the listing and the read shows as unreadable.
    tree[relative.generic_string()] = sum ? std::move(sum).value() : "(unreadable)";
  }
  return tree;
}

Tree LiveClient::remote_tree() {
  Tree tree;
  for (const auto& file : server_->list_files(kDemoEmail)) {
    // A file listed without a checksum still gets an entry, so it counts as present.
    tree[file.file_name] = file.checksum.value_or("");
  }
  return tree;
}

// Unlike local_tree(), this also descends into the trash folder, so a leftover there keeps
// converge() from succeeding.
std::vector<std::string> LiveClient::temp_files() const {
  std::vector<std::string> found;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(folder(), ec);
  for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
    if (is_temp_download(walk->path())) {
      found.push_back(walk->path().lexically_relative(folder()).generic_string());
    }
  }
  return found;
}

std::string LiveClient::integrity_check() const {
  sqlite3* db = nullptr;
  std::string answer;
  // Without the create flag a missing database is an error, not a new empty one that would pass
  // the check. Write access lets SQLite roll back a journal left by a killed client.
  if (sqlite3_open_v2(database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    answer = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    // Called once per result row; values are joined by newlines, and returning 0 asks for the next
    // row. It captures nothing so that it can convert to the C callback, hence the string passed
    // through `out`.
    const auto collect = [](void* out, int columns, char** values, char**) {
      auto& text = *static_cast<std::string*>(out);
      for (int i = 0; i < columns; ++i) {
        text += (text.empty() ? "" : "\n") + std::string(values[i] ? values[i] : "NULL");
      }
      return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db, "PRAGMA integrity_check;", collect, &answer, &error) != SQLITE_OK) {
      answer = std::string("integrity_check failed: ") + (error ? error : "");
      sqlite3_free(error);
    }
  }
  // SQLite usually hands out a handle even when opening fails, so both branches need this close.
  sqlite3_close(db);
  return answer;
}

std::vector<LoggedRequest> LiveClient::requests() const {
  std::vector<LoggedRequest> found;
  std::ifstream in(server_->log_path());
  for (std::string line; std::getline(in, line);) {
    // Splits on whitespace; a line with fewer than five fields fails to parse and is skipped, and
    // anything after the status is ignored.
    std::istringstream fields(line);
    std::string time, peer;
    LoggedRequest request;
    // Request lines start with the UTC time; the server's own notes do not.
    if (fields >> time >> peer >> request.method >> request.path >> request.status &&
        time.ends_with('Z')) {
      found.push_back(std::move(request));
    }
  }
  return found;
}

std::string LiveClient::describe() {
  std::ostringstream text;
  const auto list = [&](const char* title, const Tree& tree) {
    text << title << ":\n";
    for (const auto& [key, sum] : tree) {
      // Twelve characters are enough to tell checksums apart and exactly fit "(unreadable)".
      text << "  " << key << " " << sum.substr(0, 12) << "\n";
    }
  };
  list("folder", local_tree());
  list("account", remote_tree());
  for (const auto& temp : temp_files()) {
    text << "temporary file: " << temp << "\n";
  }
  return text.str();
}

// REQUIRES: running, as process_ is used unchecked.
bool LiveClient::sync_now(std::chrono::seconds limit) {
  const std::size_t from = mark();
  process_->type("Sync Now");
  // Lines before the first scan line belong to an earlier pass. Given "All files synced",
  // "Syncing: Scanning local files...", "All files synced", each after "item 1: ", only the third
  // ends the wait.
  const auto done = [&] {
    const auto lines = process_->printed();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].starts_with("item 1: Syncing: Scanning local files...")) {
        // The pass ends with whatever it settles on: all synced, or what is not.
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
          if (lines[j].starts_with("item 1: ") && !lines[j].starts_with("item 1: Syncing: ")) {
            return true;
          }
        }
        // The inner loop has already looked at every later line, so a further scan line could not
        // change the answer.
        return false;
      }
    }
    return false;
  };
  if (wait_until(done, limit)) {
    return true;
  }
  ADD_FAILURE() << "no full pass ended after \"Sync Now\"";
  return false;
}

bool LiveClient::converge(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Compared before anything is typed, so trees that already match need no pass.
    if (local_tree() == remote_tree() && temp_files().empty()) {
      return true;
    }
    // The limit is tested only between passes: with 120 s, a pass begun at 119 s may run on to
    // about 149 s. running() only tells whether a process object exists, which the call to type()
    // below needs.
    if (std::chrono::steady_clock::now() > deadline || !running()) {
      return false;
    }
    const std::size_t from = mark();
    process_->type("Sync Now");
    // A pass ends with Idle; a disabled entry prints nothing, so bound the wait.
    wait_until([&] { return printed_since(from, kIdleLine); }, std::chrono::seconds(30));
  }
}

bool LiveClient::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                            std::chrono::milliseconds poll) {
  return poll_until(done, limit, poll);
}

}  // namespace vx::testing
