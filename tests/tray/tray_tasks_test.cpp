// The sign-in, cancel and sign-out tasks, chosen from the menu and run
// against a real devserver; the sign-in's polls wait on a manual clock.
#include <gtest/gtest.h>

#include <thread>

#include "support/devserver.h"
#include "tray/tray_fixture.h"

namespace vx {
namespace {

using tray::MenuRow;

class TrayTasksTest : public testing::TrayFixture {
 protected:
  void start_server(testing::DevServerOptions options) {
    options.device_interval_secs = 0;  // our polls are paced by the manual clock
    server = testing::DevServer::start(options);
    config.api_url = server->api_url();
    config.web_url = server->origin();
  }

  // Runs loop passes until `done` holds; fails the test after a minute.
  void pass_until(tray::TrayUi& ui, const std::function<bool()>& done, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      ASSERT_TRUE(ui.pass());
      if (std::chrono::steady_clock::now() > limit) {
        FAIL() << "timed out waiting for " << what << "\n" << log.dump();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Lets the sign-in's next poll go out once it waits for it.
  void release_poll(tray::TrayUi& ui) {
    pass_until(
        ui, [&] { return clock->waiting() > 0; }, "the sign-in to wait for its poll");
    clock->advance(std::chrono::seconds(5));
  }

  // Signs in through the menu up to the moment the code is shown.
  std::string start_sign_in(tray::TrayUi& ui) {
    choose(MenuRow::Login);
    pass_until(
        ui, [&] { return row(MenuRow::Code).label.starts_with("Code: "); }, "the code");
    EXPECT_EQ(row(MenuRow::Login).label, "Logging in...");
    EXPECT_TRUE(row(MenuRow::Cancel).enabled);
    return row(MenuRow::Code).label.substr(6);
  }

  std::unique_ptr<testing::DevServer> server;
};

TEST_F(TrayTasksTest, SignInShowsTheUserAsksForAPassEvenWhenTheChannelIsFullAndSignOutEndsIt) {
  testing::DevServerOptions approving;
  approving.auto_approve = true;
  start_server(approving);
  const auto ui = make_tray();
  // The engine is busy: its channel is full. (The actions do not look at the
  // sign-in state; the menu does.)
  for (int i = 0; i < 32; ++i) {
    choose(MenuRow::SyncNow);
  }
  ASSERT_TRUE(ui->pass());

  const auto code = start_sign_in(*ui);
  EXPECT_EQ(host.tooltip, "VELLUMOX \u2014 Enter code " + code + " in browser");
  release_poll(*ui);
  pass_until(
      *ui, [&] { return std::holds_alternative<auth::LoggedIn>(ui->sign_in_state()); },
      "the sign-in");
  EXPECT_EQ(row(MenuRow::Status).label, testing::kDemoName);
  EXPECT_EQ(log.count("INFO", testing::kTray, "tray: login clicked"), 1);
  pass_until(
      *ui,
      [&] {
        return log.count("INFO", testing::kTray,
                         std::string("login completed for ") + testing::kDemoEmail) == 1;
      },
      "the task's log line");
  EXPECT_EQ(log.count("INFO", testing::kTray,
                      std::string("notification: Login Successful \u2014 Signed in as ") +
                          testing::kDemoName),
            1);
  ASSERT_EQ(browser->opened().size(), 1u);
  EXPECT_NE(browser->opened()[0].find(code), std::string::npos);

  // The full channel makes the task wait; one free place lets its SyncNow in.
  EXPECT_EQ(commands->try_receive(), EngineCommand::SyncNow);
  std::size_t queued = 0;
  pass_until(
      *ui,
      [&] {
        while (commands->try_receive()) {
          ++queued;
        }
        return queued == 32;
      },
      "the sign-in's SyncNow");

  choose(MenuRow::Logout);
  pass_until(
      *ui, [&] { return std::holds_alternative<auth::LoggedOut>(ui->sign_in_state()); },
      "the sign-out");
  EXPECT_EQ(log.count("INFO", testing::kTray, "tray: logout"), 1);
  pass_until(
      *ui,
      [&] {
        return log.count("INFO", testing::kTray,
                         "notification: Logged Out \u2014 You have been signed out of "
                         "VELLUMOX.") == 1;
      },
      "the sign-out notification");
  EXPECT_FALSE(tokens->current_user());
  EXPECT_TRUE(row(MenuRow::Login).enabled);
  EXPECT_FALSE(commands->try_receive());  // nothing is sent to the engine
}

TEST_F(TrayTasksTest, AFailedSignInReturnsToTheLoginEntryAndIsLoggedTwice) {
  start_server({});
  const auto ui = make_tray();
  start_sign_in(*ui);
  server->advance_clock(100000);  // the device code expires on the service
  release_poll(*ui);
  pass_until(
      *ui,
      [&] {
        return log.count("INFO", testing::kTray,
                         "notification: Login Failed \u2014 Device code expired") == 1;
      },
      "the failure notification");
  EXPECT_EQ(log.count("WARN", testing::kTray, "login failed: Device code expired"), 1);
  EXPECT_TRUE(std::holds_alternative<auth::LoggedOut>(ui->sign_in_state()));
  EXPECT_EQ(row(MenuRow::Login).label, "Login to VELLUMOX...");
  EXPECT_TRUE(row(MenuRow::Login).enabled);
  EXPECT_EQ(row(MenuRow::Code).label, "");
  EXPECT_FALSE(commands->try_receive());
}

TEST_F(TrayTasksTest, CancelLoginEndsTheSignInAndAlwaysShowsTheSignedOutMenu) {
  start_server({});
  const auto ui = make_tray();
  start_sign_in(*ui);
  choose(MenuRow::Cancel);
  pass_until(
      *ui,
      [&] {
        return log.count("INFO", testing::kTray,
                         "notification: Login Failed \u2014 Login cancelled") == 1;
      },
      "the cancelled sign-in");
  EXPECT_EQ(log.count("INFO", testing::kTray, "tray: cancel login"), 1);
  EXPECT_EQ(log.count("WARN", testing::kTray, "login failed: Login cancelled"), 1);
  EXPECT_TRUE(row(MenuRow::Login).enabled);
  EXPECT_FALSE(row(MenuRow::Cancel).enabled);

  // No sign-in runs, yet a pending menu still goes back to signed out.
  ASSERT_EQ(events->try_send(auth::LoginPending{"ABCD-EFGH"}), TrySend::Sent);
  ASSERT_TRUE(ui->pass());
  ASSERT_TRUE(row(MenuRow::Cancel).enabled);
  choose(MenuRow::Cancel);
  pass_until(
      *ui, [&] { return row(MenuRow::Login).enabled; }, "the signed-out menu");
  EXPECT_EQ(row(MenuRow::Code).label, "");
}

}  // namespace
}  // namespace vx
