// The whole client as a user meets it: the real binary with the terminal
// tray, against a real devserver, inside a private session bus with its own
// Secret Service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "auth/credential_store.h"
#include "clock/clock.h"
#include "e2e/client_process.h"
#include "platform/secret_store.h"
#include "support/devserver.h"

namespace vx {
namespace {

using testing::ClientProcess;

// Each test starts the real client as a child process for a throwaway user, types menu labels into
// it, and judges it by its printed menu lines, error output, log and files. The fixture writes the
// configuration and any stored sign-in beforehand, so both must be in place before a ClientProcess
// is built. Menu lines and log lines may appear at different times, so tests wait for a line
// before taking the next step that depends on it. Most tests finish through quit(), which checks
// the shutdown.
const std::vector<std::string> kSignedOutMenu = {
    "tooltip: VELLUMOX \u2014 Login required",
    "item 1: Login required (disabled)",
    "item 3: Login to VELLUMOX...",
    "item 4:  (disabled)",
    "item 5: Cancel Login (disabled)",
    "item 6: Sync Now (disabled)",
    "item 7: Pause Syncing (disabled)",
    "item 9: Open Vellumox Folder (disabled)",
    "item 10: Open Web Dashboard (disabled)",
    "item 12: Settings",
    "item 13: Logout (disabled)",
    "item 15: Quit Vellumox",
};

class TrayClient : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return user.home / "Vellumox"; }

  // Call this before the client starts. The one-second poll interval keeps the tests from waiting
  // long for the service's changes.
  void configure(const testing::DevServer& server) {
    testing::write_file(user.config_file(), "sync_folder = \"" + folder().string() +
                                                "\"\napi_url = \"" + server.api_url() +
                                                "\"\nweb_url = \"" + server.origin() +
                                                "\"\npoll_interval_secs = 1\n");
  }

  // Stores a sign-in as an earlier run would have left it.
  void store_sign_in(testing::DevServer& server, std::uint64_t refresh_expires_at) {
    // The tokens come from the running server, so a client that loads this sign-in holds
    // credentials the server itself issued.
    const auto tokens = server.issue_tokens(testing::kDemoEmail);
    auth::UserInfo demo{"", testing::kDemoEmail, testing::kDemoName, std::nullopt, std::nullopt};
    // The server assigns the user id, so it is looked up by email; with no match the id stays
    // empty.
    for (const auto& listed : server.list_users()) {
      if (listed.email == testing::kDemoEmail) {
        demo.id = listed.id;
      }
    }
    const auth::CredentialStore store(platform::make_user_secret_store());
    // The access token is given 900 seconds from now in every case. Only the refresh expiry
    // varies, so that value alone separates a live stored session from an expired one.
    ASSERT_TRUE(store
                    .save({tokens.access_token, tokens.refresh_token,
                           unix_seconds(SystemClock()) + 900, refresh_expires_at, demo})
                    .ok());
  }

  std::string log() const { return testing::log_text(user); }
  // Comparing only the end of a line leaves out whatever the log puts before the level and
  // message.
  bool logged(std::string_view tail) const { return testing::has_line_ending(log(), tail); }

  // Waits until the log has a line ending in `tail`.
  void wait_logged(std::string_view tail) {
    // A steady clock keeps the 90-second limit unaffected by changes to the system time.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!logged(tail)) {
      // A fatal assertion leaves only this helper, not the test that called it, so callers wrap
      // the call in ASSERT_NO_FATAL_FAILURE to stop there too.
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no log line " << tail << "\n" << log();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Waits for the exit before looking at anything else, because the lock file and the last log
  // line are final only once the process is gone. An orderly stop means exit code 0, no lock file,
  // and the "stopped" message as the very last line.
  void quit(ClientProcess& client) {
    client.type("Quit Vellumox");
    EXPECT_EQ(client.wait_exit(), 0) << client.errors();
    EXPECT_FALSE(std::filesystem::exists(user.lock_file()));
    const auto text = log();
    EXPECT_TRUE(testing::last_line(text).ends_with(" INFO vellumox_sync: Vellumox Sync stopped"))
        << text;
  }

  testing::TestUser user;
};

TEST_F(TrayClient, AFirstRunShowsTheSignedOutMenuAndQuitsInOrder) {
  // No configure() here: the client has to create its own configuration, folder and database,
  // which the checks below look for.
  ClientProcess client(user);
  ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));
  const auto printed = client.printed();
  // The twelve lines are the tooltip and eleven entries. Numbers 2, 8, 11 and 14 are not printed.
  // Waiting for item 15, the last line of the menu, comes first so that there are twelve lines to
  // take.
  EXPECT_EQ(std::vector(printed.begin(), printed.begin() + 12), kSignedOutMenu);
  EXPECT_TRUE(std::filesystem::is_regular_file(user.config_file()));
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  EXPECT_TRUE(std::filesystem::is_regular_file(user.config_dir() / "data" / "sync.db"));
  EXPECT_TRUE(logged(" INFO vellumox_sync: no active session \u2014 showing login menu"));
  // The engine thread carries its name (the system keeps 15 bytes); the
  // token refresher is a task on the runtime, not a thread of its own.
  std::vector<std::string> threads;
  // Linux lists one directory per thread here, and its comm file holds the thread's name followed
  // by a newline.
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(client.pid()) + "/task")) {
    auto name = testing::read_file(task.path() / "comm");
    threads.push_back(name.substr(0, name.find('\n')));
  }
  EXPECT_THAT(threads, ::testing::Contains("vellumox-engine"));
  // This is a 15-byte prefix, the longest name the system would show for a thread whose full name
  // goes on after "token-".
  EXPECT_THAT(threads, ::testing::Not(::testing::Contains("vellumox-token-")));

  client.type("Sync Now");  // disabled while signed out
  client.type("Settings");
  // Waits for the choice to be handled before quitting, so that the shutdown cannot overtake it.
  ASSERT_NO_FATAL_FAILURE(wait_logged("INFO vellumox_sync::tray: tray: opening settings at " +
                                      user.config_file().string()));
  quit(client);
  // Compares the whole error output after the exit, so neither "Settings" nor quitting may have
  // added a line.
  EXPECT_EQ(client.errors(), "\"Sync Now\" is disabled\n");
  EXPECT_TRUE(logged(" INFO vellumox_sync::tray: tray: quit"));
}

TEST_F(TrayClient, SignInSyncsBothWaysPausesResumesAndSignsOut) {
  testing::DevServerOptions approving;
  // The server approves the sign-in by itself, so the login completes without anyone entering the
  // code.
  approving.auto_approve = true;
  auto server = testing::DevServer::start(approving);
  configure(*server);
  // Written before the client starts, so the file is already in the folder when the sign-in allows
  // the first sync.
  testing::write_file(folder() / "hello.txt", "hello from the folder");
  ClientProcess client(user);
  ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));

  client.type("Login to VELLUMOX...");
  ASSERT_TRUE(client.wait_for("item 3: Logging in... (disabled)"));
  ASSERT_TRUE(client.wait_for(std::string("item 1: ") + testing::kDemoName + " (disabled)"));
  ASSERT_TRUE(client.wait_for("item 1: All files synced (disabled)"));
  const auto files = server->list_files(testing::kDemoEmail, true);
  // Fatal on purpose: the next lines index the first file.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file_name, "hello.txt");
  EXPECT_EQ(files[0].bytes, "hello from the folder");
  EXPECT_TRUE(
      logged(std::string(" INFO vellumox_sync::tray: login completed for ") + testing::kDemoEmail));

  client.type("Pause Syncing");
  ASSERT_TRUE(client.wait_for("item 7: Resume Syncing"));
  ASSERT_TRUE(client.wait_for("item 1: Sync paused (disabled)"));
  // Added while the client is paused, so the file has to come down after the resume.
  server->put_file(testing::kDemoEmail, "from-service.txt", "hello from the service");
  client.type("Resume Syncing");
  ASSERT_TRUE(client.wait_for("item 7: Pause Syncing"));
  ASSERT_TRUE(client.wait_for("item 1: All files synced (disabled)"));
  // A full pass brings the service's file down; ask again while it is not there.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (testing::read_file(folder() / "from-service.txt") != "hello from the service") {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << log();
    client.type("Sync Now");
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  EXPECT_TRUE(logged(" INFO vellumox_sync::tray: tray: sync now"));

  client.type("Logout");
  ASSERT_TRUE(client.wait_for("item 3: Login to VELLUMOX..."));
  // The notification may be logged after the menu has changed, so this polls instead of checking
  // once.
  ASSERT_NO_FATAL_FAILURE(
      wait_logged("notification: Logged Out \u2014 You have been signed out of VELLUMOX."));
  quit(client);
}

TEST_F(TrayClient, CancelledAndFailedSignInsReturnToTheLoginEntry) {
  // Started without auto approval, so a sign-in stays pending at its code until the test cancels
  // it or lets it expire.
  auto server = testing::DevServer::start();
  configure(*server);
  ClientProcess client(user);
  ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));

  client.type("Login to VELLUMOX...");
  // Only the prefix is matched, since the code itself comes from the server.
  ASSERT_TRUE(client.wait_for_prefix("item 4: Code: "));
  ASSERT_TRUE(client.wait_for("item 5: Cancel Login"));
  client.type("Cancel Login");
  ASSERT_TRUE(client.wait_for("item 3: Login to VELLUMOX..."));
  ASSERT_NO_FATAL_FAILURE(wait_logged(" WARN vellumox_sync::tray: login failed: Login cancelled"));

  // Signing in again also shows that a cancelled login leaves the entry usable.
  client.type("Login to VELLUMOX...");
  ASSERT_TRUE(client.wait_for_prefix("item 4: Code: "));
  // The clock moves only after the code is on the menu; moved earlier, it would also shift the
  // time at which the code is issued.
  server->advance_clock(100000);  // the code expires before the next poll
  ASSERT_TRUE(client.wait_for("item 3: Login to VELLUMOX..."));
  ASSERT_NO_FATAL_FAILURE(wait_logged(
      " INFO vellumox_sync::tray: notification: Login Failed \u2014 Device code expired"));
  EXPECT_TRUE(logged(" WARN vellumox_sync::tray: login failed: Device code expired"));
  quit(client);
}

TEST_F(TrayClient, AStoredSignInShowsTheUserFromTheFirstStateUnlessItHasExpired) {
  auto server = testing::DevServer::start();
  configure(*server);
  store_sign_in(*server, unix_seconds(SystemClock()) + 3600);
  {
    // The inner block ends the first process before the second run starts for the same user.
    ClientProcess client(user);
    ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));
    const auto printed = client.printed();
    EXPECT_EQ(printed[0], std::string("tooltip: VELLUMOX \u2014 ") + testing::kDemoName);
    EXPECT_EQ(printed[1], std::string("item 1: ") + testing::kDemoName + " (disabled)");
    EXPECT_TRUE(logged(std::string(" INFO vellumox_sync: loaded existing session for ") +
                       testing::kDemoEmail));
    quit(client);
  }

  // The refresh expiry is one second in the past while the access token still has 900 seconds, so
  // the client must go by the refresh expiry and show the signed-out menu.
  store_sign_in(*server, unix_seconds(SystemClock()) - 1);
  ClientProcess client(user);
  ASSERT_TRUE(client.wait_for("item 15: Quit Vellumox"));
  const auto printed = client.printed();
  EXPECT_EQ(std::vector(printed.begin(), printed.begin() + 12), kSignedOutMenu);
  const auto text = log();
  EXPECT_NE(text.rfind(" INFO vellumox_sync: no active session \u2014 showing login menu"),
            std::string::npos);
  quit(client);
}

TEST_F(TrayClient, ASecondInstanceIsRefusedAndUnregisterRunsBesideTheFirst) {
  ClientProcess first(user);
  ASSERT_TRUE(first.wait_for("item 15: Quit Vellumox"));

  // Same user, hence the same lock file, which the first client still holds.
  ClientProcess second(user);
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_EQ(second.errors(), "Error: Vellumox Sync is already running (pid " +
                                 std::to_string(first.pid()) + "). Delete " +
                                 user.lock_file().string() + " if this is wrong.\n");

  // Unregistering must work while another client holds the lock, and must give the same result
  // when --sync is passed along with it.
  for (const auto& args : {std::vector<std::string>{"--unregister"},
                           std::vector<std::string>{"--sync", "--unregister"}}) {
    ClientProcess cleanup(user, {args, true, {}});
    EXPECT_EQ(cleanup.wait_exit(), 0);
    EXPECT_EQ(cleanup.errors(),
              "unregistering cloud provider...\ncloud provider unregistered successfully\n");
  }
  // The lock still names the first client, so neither the refused instance nor the cleanup runs
  // replaced or removed it.
  EXPECT_EQ(testing::read_file(user.lock_file()), std::to_string(first.pid()));
  quit(first);
}

TEST_F(TrayClient, WithoutASessionBusTheTrayFailsAndTheClientStopsInOrder) {
  testing::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  // With no address set, D-Bus clients can fall back to a "bus" socket in XDG_RUNTIME_DIR, so that
  // is pointed at a directory of the test's own. Both variables must be changed before the client
  // starts, as it inherits them.
  testing::ScopedEnv no_runtime_bus("XDG_RUNTIME_DIR", user.root.string());
  ClientProcess client(user, {{}, false, {}});
  // A tray that cannot start still leads to an ordinary stop with exit code 0; the failure shows
  // only in the log.
  EXPECT_EQ(client.wait_exit(), 0) << client.errors();
  const auto text = log();
  // Searched inside the text rather than at a line's end, because the reason follows the colon.
  EXPECT_NE(text.find(" ERROR vellumox_sync: tray error: cannot reach the session bus: "),
            std::string::npos)
      << text;
  EXPECT_TRUE(testing::last_line(text).ends_with(" INFO vellumox_sync: Vellumox Sync stopped"));
  EXPECT_FALSE(std::filesystem::exists(user.lock_file()));
  EXPECT_TRUE(client.printed().empty());
}

}  // namespace
}  // namespace vx
