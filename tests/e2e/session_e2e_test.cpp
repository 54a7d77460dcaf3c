// The real client and its one session: short-lived tokens across restarts,
// signing out and in again, and a second account on the same computer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "auth/credential_store.h"
#include "e2e/live_client.h"
#include "platform/secret_store.h"

namespace vx {
namespace {

using std::chrono::seconds;
using testing::kDemoEmail;
using testing::LiveClient;

const std::string kSignedIn = std::string("item 1: ") + testing::kDemoName + " (disabled)";

std::optional<auth::StoredCredentials> stored_sign_in() {
  auto loaded = auth::CredentialStore(platform::make_user_secret_store()).load();
  EXPECT_TRUE(loaded.ok());
  return loaded.ok() ? *loaded : std::nullopt;
}

// The file-sync requests the service has answered so far.
std::size_t sync_requests(const LiveClient& c) {
  std::size_t count = 0;
  for (const auto& request : c.requests()) {
    count += request.path.starts_with("/api/v1/sync/") ? 1 : 0;
  }
  return count;
}

// Waits until the account of `email` holds `name`.
bool reaches(LiveClient& c, const std::string& email, const std::string& name) {
  return LiveClient::wait_until(
      [&] {
        for (const auto& file : c.server().list_files(email)) {
          if (file.file_name == name) {
            return true;
          }
        }
        return false;
      },
      seconds(60));
}

// The service rotates the refresh token with every refresh and accepts an
// access token for five seconds. The client restarts after its stored
// access token has expired, then runs through many lifetimes and past the
// refresher's first check: it stays signed in all along and the next start
// finds the sign-in.
TEST(SessionOwner, ShortLivedTokensNeverSignTheUserOut) {
  testing::DevServerOptions short_lived;
  short_lived.access_ttl_secs = 5;
  LiveClient c(short_lived);
  c.start();
  ASSERT_TRUE(c.wait_printed(0, testing::kIdleLine));
  c.quit();
  c.server().advance_clock(10);  // the stored access token expires meanwhile

  c.start();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.wait_printed(0, testing::kIdleLine));
  for (int i = 0; std::chrono::steady_clock::now() - started < seconds(65); ++i) {
    const std::string name = "file-" + std::to_string(i) + ".txt";
    testing::write_file(c.folder() / name, "written in lifetime " + std::to_string(i));
    ASSERT_TRUE(reaches(c, kDemoEmail, name)) << c.log();
    c.server().advance_clock(6);
  }
  EXPECT_FALSE(c.printed_since(0, testing::kLoginRequiredLine));
  EXPECT_FALSE(c.logged("refresh token rejected"));
  c.quit();

  const auto record = stored_sign_in();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->user.email, kDemoEmail);
  c.start();
  ASSERT_TRUE(c.process().wait_for(kSignedIn));
  c.server().put_file(kDemoEmail, "after-restart.txt", "still signed in");
  EXPECT_TRUE(c.converge()) << c.describe();
  c.quit();
}

TEST(SessionOwner, AfterLogoutNothingIsSentAndSigningInAgainUploadsTheMissedFile) {
  testing::DevServerOptions approving;
  approving.auto_approve = true;
  approving.device_interval_secs = 0;
  LiveClient c(approving);
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  std::size_t from = c.mark();
  c.process().type("Logout");
  ASSERT_TRUE(c.wait_printed(from, "item 3: Login to VELLUMOX..."));
  std::this_thread::sleep_for(seconds(2));  // a poll already under way ends
  const std::size_t before = sync_requests(c);
  testing::write_file(c.folder() / "while-signed-out.txt", "stays here for now");
  std::this_thread::sleep_for(seconds(6));  // the watcher's quiet period and several ticks
  EXPECT_EQ(sync_requests(c), before);
  EXPECT_TRUE(c.remote_tree().empty());

  from = c.mark();
  c.process().type("Login to VELLUMOX...");
  ASSERT_TRUE(c.wait_printed(from, kSignedIn));
  EXPECT_TRUE(reaches(c, kDemoEmail, "while-signed-out.txt")) << c.log();
  c.quit();
}

TEST(SessionOwner, ASecondAccountSyncsAsItselfWhileTheFirstOnesFilesWaitAside) {
  const std::string bob = "bob@example.test";
  testing::DevServerOptions manual;
  manual.device_interval_secs = 0;
  LiveClient c(manual);
  c.server().create_user(bob, "Bob");
  c.server().put_file(bob, "bob.txt", "bob's");
  std::filesystem::create_directories(c.folder());
  testing::write_file(c.folder() / "demo.txt", "demo's");
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  std::size_t from = c.mark();
  c.process().type("Logout");
  ASSERT_TRUE(c.wait_printed(from, "item 3: Login to VELLUMOX..."));
  c.process().type("Login to VELLUMOX...");
  const auto code_line = c.process().wait_for_prefix("item 4: Code: ");
  ASSERT_TRUE(code_line.has_value());
  const std::string code = code_line->substr(14, code_line->find(' ', 14) - 14);
  c.server().approve_device(code, bob);
  ASSERT_TRUE(c.wait_printed(from, "item 1: Bob (disabled)"));

  const auto aside = c.folder().parent_path() / "Vellumox (demo@vellumox.test)";
  ASSERT_TRUE(
      c.wait_logged("notification: Files Moved Aside \u2014 The files of "
                    "demo@vellumox.test were moved to " +
                    aside.string()));
  ASSERT_TRUE(LiveClient::wait_until(
      [&] { return std::filesystem::exists(c.folder() / "bob.txt"); }, seconds(60)));
  EXPECT_EQ(testing::read_file(aside / "demo.txt"), "demo's");
  EXPECT_FALSE(std::filesystem::exists(c.folder() / "demo.txt"));

  testing::write_file(c.folder() / "for-bob.txt", "bob's new");
  ASSERT_TRUE(reaches(c, bob, "for-bob.txt")) << c.log();
  std::set<std::string> bobs;
  for (const auto& file : c.server().list_files(bob)) {
    bobs.insert(file.file_name);
  }
  EXPECT_EQ(bobs, (std::set<std::string>{"bob.txt", "for-bob.txt"}));
  EXPECT_EQ(c.remote_tree().size(), 1u);  // the first account got nothing more

  // The one stored record is Bob's, and its token is Bob's.
  const auto record = stored_sign_in();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->user.email, bob);
  httplib::Client api(c.server().origin());
  const auto feed = api.Get("/api/v1/sync/delta?cursor=1970-01-01T00:00:00Z",
                            {{"Authorization", "Bearer " + record->access_token}});
  ASSERT_TRUE(feed && feed->status == 200);
  const auto answer = nlohmann::json::parse(feed->body);
  std::set<std::string> fed;
  for (const auto& file : answer.at("data").at("changed")) {
    fed.insert(file.at("file_name").get<std::string>());
  }
  EXPECT_EQ(fed, bobs);
  c.quit();
}

}  // namespace
}  // namespace vx
