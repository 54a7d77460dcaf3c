// TrayUi on a scripted host: the menu, the sign-in states, the status line,
// the loop's passes and the quick actions.
#include <gtest/gtest.h>

#include "tray/tray_fixture.h"

namespace vx {
namespace {

using tray::MenuRow;
using Kind = platform::TrayMenuItem::Kind;

// Tests in this class queue input on the fixture's channels or scripted host, call pass() and then
// read the rows and tooltip back from the host. Nothing changes on the menu between passes, so an
// expectation placed before the pass would see the old state.
class TrayUiTest : public testing::TrayFixture {
 protected:
  // Queues the event for the next pass. The assertion makes a full or closed channel fail here,
  // but it returns only from this helper, so the calling test still runs on.
  void send(auth::SessionEvent event) {
    ASSERT_EQ(events->try_send(std::move(event)), TrySend::Sent);
  }
  void report(EngineStatus s) { ASSERT_EQ(status->try_send(std::move(s)), TrySend::Sent); }
  // Counts log lines of any level under the tray's target. Comparing the count before and after an
  // action shows that nothing was logged without naming a text.
  int tray_lines() const {
    int found = 0;
    for (const auto& line : log.lines()) {
      found += line.find(std::string(testing::kTray) + ":") != std::string::npos ? 1 : 0;
    }
    return found;
  }
};

// No pass is run here, so the rows and both tooltips must already be in place when creation
// returns.
TEST_F(TrayUiTest, CreatesTheFifteenRowsWithTheIconAndShowsTheSignedOutMenu) {
  const auto ui = make_tray();
  ASSERT_TRUE(ui);
  // The order is the order on screen. The fourth row, which later carries the sign-in code, exists
  // from the start with an empty label, so the rows below it keep their positions.
  const struct {
    Kind kind;
    std::string label;
    bool enabled;
  } expected[] = {
      {Kind::Text, "Login required", false},
      {Kind::Separator, "", false},
      {Kind::Text, "Login to VELLUMOX...", true},
      {Kind::Text, "", false},
      {Kind::Text, "Cancel Login", false},
      {Kind::Text, "Sync Now", false},
      {Kind::Text, "Pause Syncing", false},
      {Kind::Separator, "", false},
      {Kind::Text, "Open Vellumox Folder", false},
      {Kind::Text, "Open Web Dashboard", false},
      {Kind::Separator, "", false},
      {Kind::Text, "Settings", true},
      {Kind::Text, "Logout", false},
      {Kind::Separator, "", false},
      {Kind::Text, "Quit Vellumox", true},
  };
  // The loop below indexes the expected table by the host's row count, so a different size has to
  // stop the test first.
  ASSERT_EQ(host.menu.size(), std::size(expected));
  for (std::size_t i = 0; i < host.menu.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i + 1));
    EXPECT_EQ(host.menu[i].kind, expected[i].kind);
    EXPECT_EQ(host.menu[i].label, expected[i].label);
    EXPECT_EQ(host.menu[i].enabled, expected[i].enabled);
  }
  // The host keeps the whole history: the starting text comes first and is replaced as soon as the
  // signed-out state is applied.
  EXPECT_EQ(host.tooltips, (std::vector<std::string>{"VELLUMOX Sync \u2014 Starting...",
                                                     "VELLUMOX \u2014 Login required"}));
  EXPECT_EQ(host.image.width, 512u);
  EXPECT_EQ(host.image.height, 512u);
  // Four bytes per pixel, so 512 x 512 x 4 = 1,048,576 bytes.
  EXPECT_EQ(host.image.rgba.size(), 512u * 512u * 4u);
  EXPECT_TRUE(std::holds_alternative<auth::LoggedOut>(ui->sign_in_state()));
}

// A user handed over at creation is shown without any session event. The empty deadline list
// proves that the loop has not pumped the host yet.
TEST_F(TrayUiTest, AStoredSignInShowsTheUserBeforeTheLoopRuns) {
  const auto ui = make_tray(testing::user_named("Ada Lovelace", "Analytical"));
  ASSERT_TRUE(ui);
  EXPECT_EQ(row(MenuRow::Status).label, "Ada Lovelace \u2014 Analytical");
  EXPECT_EQ(host.tooltip, "VELLUMOX \u2014 Ada Lovelace");
  EXPECT_TRUE(row(MenuRow::Logout).enabled);
  EXPECT_TRUE(host.deadlines.empty());
}

// One tray goes through all the cases in order, so each case also checks that the rows of the one
// before are undone. After "pending", for example, the next case needs the code row empty again
// and the login label restored. An empty practice must look like a missing one, with no dangling
// dash after the name.
TEST_F(TrayUiTest, EachSignInStateShowsItsRows) {
  const struct {
    std::string name;
    auth::SessionEvent event;
    std::string status, login;
    bool login_enabled;
    std::string code;
    bool cancel_enabled, signed_in_rows;
    std::string tooltip;
  } cases[] = {
      {"pending", auth::LoginPending{"WDJB-MJHT"}, "Waiting for login...", "Logging in...", false,
       "Code: WDJB-MJHT", true, false, "VELLUMOX \u2014 Enter code WDJB-MJHT in browser"},
      {"in with practice", auth::LoggedIn{testing::user_named("Ada", "Clinic")},
       "Ada \u2014 Clinic", "Login to VELLUMOX...", false, "", false, true, "VELLUMOX \u2014 Ada"},
      {"in with empty practice", auth::LoggedIn{testing::user_named("Ada", "")}, "Ada",
       "Login to VELLUMOX...", false, "", false, true, "VELLUMOX \u2014 Ada"},
      {"in without practice", auth::LoggedIn{testing::user_named("Ada")}, "Ada",
       "Login to VELLUMOX...", false, "", false, true, "VELLUMOX \u2014 Ada"},
      {"out", auth::LoggedOut{}, "Login required", "Login to VELLUMOX...", true, "", false, false,
       "VELLUMOX \u2014 Login required"},
  };
  const auto ui = make_tray();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send(c.event);
    ASSERT_TRUE(ui->pass());
    EXPECT_EQ(row(MenuRow::Status).label, c.status);
    EXPECT_FALSE(row(MenuRow::Status).enabled);
    EXPECT_EQ(row(MenuRow::Login).label, c.login);
    EXPECT_EQ(row(MenuRow::Login).enabled, c.login_enabled);
    EXPECT_EQ(row(MenuRow::Code).label, c.code);
    EXPECT_FALSE(row(MenuRow::Code).enabled);
    EXPECT_EQ(row(MenuRow::Cancel).enabled, c.cancel_enabled);
    // These five rows are switched together: enabled while signed in, disabled while pending or
    // signed out.
    for (const auto r :
         {MenuRow::SyncNow, MenuRow::Pause, MenuRow::Folder, MenuRow::Dashboard, MenuRow::Logout}) {
      EXPECT_EQ(row(r).enabled, c.signed_in_rows) << row(r).label;
    }
    EXPECT_TRUE(row(MenuRow::Settings).enabled);
    EXPECT_TRUE(row(MenuRow::Quit).enabled);
    EXPECT_EQ(host.tooltip, c.tooltip);
  }
}

// Status reports are read off their channel on every pass, but they reach the status line only in
// the signed-in state.
TEST_F(TrayUiTest, EngineStatusesShowOnlyWhileSignedIn) {
  const auto ui = make_tray();
  // Sent while signed out, this report is consumed by the next pass and dropped. If it were kept,
  // "Syncing: early.txt" would appear after the sign-in below instead of the plain name.
  report(EngineStatus::syncing("early.txt"));
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Status).label, "Login required");
  // Taken off the channel while signed out: a later sign-in does not show it.
  send(auth::LoggedIn{testing::user_named("Ada")});
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Status).label, "Ada");

  const std::pair<EngineStatus, std::string> cases[] = {
      {EngineStatus::idle(), "All files synced"},
      {EngineStatus::syncing("Docs/a.txt"), "Syncing: Docs/a.txt"},
      {EngineStatus::paused(), "Sync paused"},
      {EngineStatus::error("disk full"), "Error: disk full"},
      {EngineStatus::offline(), "Offline \u2014 waiting for connection"},
  };
  // Each report replaces the status text alone. The row stays disabled because it is information,
  // not an entry to choose, and an error, a pause or being offline does not sign the user out.
  for (const auto& [reported, shown] : cases) {
    report(reported);
    ASSERT_TRUE(ui->pass());
    EXPECT_EQ(row(MenuRow::Status).label, shown);
    EXPECT_FALSE(row(MenuRow::Status).enabled);
    EXPECT_TRUE(row(MenuRow::Logout).enabled);
  }

  // Only the session event signed this user in and no credentials were saved, so there is no live
  // session to contradict the engine and the menu goes back to signed out.
  report(EngineStatus::login_required());
  ASSERT_TRUE(ui->pass());
  EXPECT_TRUE(std::holds_alternative<auth::LoggedOut>(ui->sign_in_state()));
  EXPECT_EQ(row(MenuRow::Status).label, "Login required");
  EXPECT_TRUE(row(MenuRow::Login).enabled);
  EXPECT_FALSE(row(MenuRow::Logout).enabled);
  EXPECT_EQ(host.tooltip, "VELLUMOX \u2014 Login required");
}

TEST_F(TrayUiTest, LoginRequiredLeavesTheMenuSignedInWhileTheSessionIsLive) {
  // A report from before a sign-in, or about another account than the one
  // signed in now, arrives after the session is there.
  const auto ada = testing::user_named("Ada");
  // The saved credentials, with both times still ahead of the clock, are what makes the session
  // live. Without them the same report signs the tray out, as the end of the previous test shows.
  ASSERT_TRUE(auth::CredentialStore(secrets)
                  .save({"access", "refresh", unix_time + 900, unix_time + 86400, ada})
                  .ok());
  const auto ui = make_tray(ada);
  // Both reports are taken in one pass. The idle report gives the status line a text of its own,
  // so the check below also shows that login_required leaves that text alone.
  report(EngineStatus::idle());
  report(EngineStatus::login_required());
  ASSERT_TRUE(ui->pass());
  EXPECT_TRUE(std::holds_alternative<auth::LoggedIn>(ui->sign_in_state()));
  EXPECT_EQ(row(MenuRow::Status).label, "All files synced");
  EXPECT_TRUE(row(MenuRow::Logout).enabled);
}

TEST_F(TrayUiTest, ANotificationOnlyAddsALogLine) {
  const auto ui = make_tray(testing::user_named("Ada"));
  // Copies are taken because the host's own lists go on changing with the tray. Comparing the full
  // tooltip history also catches a tooltip that is set again to the same text, which a look at the
  // current one would miss.
  const auto menu = host.menu;
  const auto tooltips = host.tooltips;
  send(auth::Notification{"Login Successful", "Signed in as Ada"});
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(
      log.count("INFO", testing::kTray, "notification: Login Successful \u2014 Signed in as Ada"),
      1)
      << log.dump();
  EXPECT_EQ(host.tooltips, tooltips);
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(host.menu[i].label, menu[i].label);
    EXPECT_EQ(host.menu[i].enabled, menu[i].enabled);
  }
}

// The paused flag belongs to the tray and not to the sign-in state, so signing out disables the
// row but keeps its label, and signing in again enables it with "Resume Syncing" still shown.
TEST_F(TrayUiTest, PauseTogglesItsLabelAndTheEngineAndSurvivesSignInChanges) {
  const auto ui = make_tray(testing::user_named("Ada"));
  choose(MenuRow::Pause);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Pause).label, "Resume Syncing");
  EXPECT_TRUE(ui->paused());

  send(auth::LoggedOut{});
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Pause).label, "Resume Syncing");
  EXPECT_FALSE(row(MenuRow::Pause).enabled);
  send(auth::LoggedIn{testing::user_named("Ada")});
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Pause).label, "Resume Syncing");
  EXPECT_TRUE(row(MenuRow::Pause).enabled);

  choose(MenuRow::Pause);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Pause).label, "Pause Syncing");
  // Two choices give exactly two commands: the sign-out and sign-in in between must not send a
  // Pause or Resume of their own.
  EXPECT_EQ(sent_commands(), (std::vector{EngineCommand::Pause, EngineCommand::Resume}));

  // The label follows the tray's belief even when the engine cannot hear it.
  commands.reset();
  // With the receiver gone the command cannot be delivered, yet the choice still flips the label
  // from "Pause Syncing" to "Resume Syncing".
  choose(MenuRow::Pause);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Pause).label, "Resume Syncing");
}

// The tray must not block on a full command channel, as that would freeze the menu. A command that
// does not fit is dropped with a warning instead.
TEST_F(TrayUiTest, SyncNowNeverWaitsForTheEngine) {
  const auto ui = make_tray(testing::user_named("Ada"));
  // The engine is busy: 33 choices in one pass overflow the 32 places.
  for (int i = 0; i < 33; ++i) {
    choose(MenuRow::SyncNow);
  }
  ASSERT_TRUE(ui->pass());
  // The click is logged whether or not its command fits: 33 info lines, 32 commands queued and one
  // warning for the last choice.
  EXPECT_EQ(log.count("INFO", testing::kTray, "tray: sync now"), 33);
  EXPECT_EQ(log.count("WARN", testing::kTray, "failed to send sync command: no available capacity"),
            1)
      << log.dump();
  // Read before the receiver is reset below, since the queued commands go with it.
  EXPECT_EQ(sent_commands().size(), 32u);

  // A closed channel gets a different warning from a full one, so the log tells a busy engine from
  // one that has ended.
  commands.reset();  // the engine has gone
  choose(MenuRow::SyncNow);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(log.count("WARN", testing::kTray, "failed to send sync command: channel closed"), 1);
}

// While the status line shows held deletions, "Sync Now" is the user's
// confirmation of them; afterwards it is a plain pass again.
TEST_F(TrayUiTest, SyncNowConfirmsHeldDeletionsOnlyWhileTheyAreShown) {
  // The choice is translated by what the status line shows at that moment, so each report needs
  // its own pass before the entry is chosen. Held deletions give ConfirmDeletions; once the idle
  // report has replaced them, the same entry gives SyncNow and cannot confirm anything by
  // accident.
  const auto ui = make_tray(testing::user_named("Ada"));
  report(EngineStatus::deletions_held(150));
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(row(MenuRow::Status).label, "150 deletions held \u2014 choose Sync Now to apply them");
  EXPECT_EQ(log.count("INFO", testing::kTray,
                      "notification: Deletions held \u2014 150 files deleted in the sync folder "
                      "are kept on Vellumox until you choose Sync Now"),
            1)
      << log.dump();
  choose(MenuRow::SyncNow);
  ASSERT_TRUE(ui->pass());
  report(EngineStatus::idle());
  ASSERT_TRUE(ui->pass());
  choose(MenuRow::SyncNow);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(sent_commands(),
            (std::vector<EngineCommand>{EngineCommand::ConfirmDeletions, EngineCommand::SyncNow}));
}

TEST_F(TrayUiTest, QuitSendsShutdownAndEndsTheLoopThatPassesEvery250ms) {
  auto ui = make_tray();
  const auto start = clock->now();
  int pumps = 0;
  // The hook runs inside the host's pump, where a real host would wait. Time moves only here, so
  // the deadlines are exact and the test does not sleep.
  host.on_pump = [&] {
    if (++pumps == 3) {
      choose(MenuRow::Quit);
      host.icon_events.push_back(
          {platform::TrayIconEvent::Kind::ButtonUp, platform::TrayMouseButton::Left});
    }
    clock->advance(std::chrono::milliseconds(100));
  };
  ASSERT_TRUE(ui->run().ok());
  using std::chrono::milliseconds;
  // Each deadline is the current time plus 250 ms. The clock stands at 0, 100 and 200 ms when the
  // three pumps begin, which gives 250, 350 and 450. The quit chosen in the third pump ends the
  // loop before a fourth deadline is set.
  EXPECT_EQ(host.deadlines, (std::vector{start + milliseconds(250), start + milliseconds(350),
                                         start + milliseconds(450)}));
  EXPECT_EQ(log.count("INFO", testing::kTray, "tray: quit"), 1);
  EXPECT_EQ(sent_commands(), std::vector{EngineCommand::Shutdown});
  EXPECT_TRUE(launcher->opened().empty());
  // The icon goes away when the tray object is destroyed.
  ui.reset();
  EXPECT_TRUE(host.removed);
}

// The engine waits for room in the status channel before each transfer: a
// tray that drained it only every 250 ms would pace a sync of small files.
TEST_F(TrayUiTest, PassesFollowEvery20msWhileStatusReportsComeThenEvery250ms) {
  auto ui = make_tray(testing::user_named("Ada"));
  const auto start = clock->now();
  int pumps = 0;
  host.on_pump = [&] {
    ++pumps;
    // The first two pumps each leave one report for the following pass, the third leaves none, and
    // the fourth ends the loop.
    if (pumps <= 2) {
      report(EngineStatus::syncing("f" + std::to_string(pumps)));
    } else if (pumps == 4) {
      choose(MenuRow::Quit);
    }
    clock->advance(std::chrono::milliseconds(10));
  };
  ASSERT_TRUE(ui->run().ok());
  using std::chrono::milliseconds;
  // The first pass finds no report and waits until 250. Reports are then taken at 10 and 20 ms,
  // which gives 10 + 20 = 30 and 20 + 20 = 40. The pass at 30 ms finds nothing, so the long wait
  // returns: 30 + 250 = 280.
  EXPECT_EQ(host.deadlines, (std::vector{start + milliseconds(250), start + milliseconds(30),
                                         start + milliseconds(40), start + milliseconds(280)}));
  EXPECT_EQ(row(MenuRow::Status).label, "Syncing: f2");
}

// A host can fail while adding the icon or while pumping. Both errors must come back with the
// host's own text, from create() and run() respectively.
TEST_F(TrayUiTest, TheHostsFailuresReachStartUp) {
  host.pump_failure = "the session bus connection was closed";
  auto ui = make_tray();
  const auto ran = ui->run();
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error(), "the session bus connection was closed");

  // A separate host state keeps this failure and its removed flag apart from the tray made above.
  // The channels are built by hand because create() is called directly.
  testing::HostState failing;
  failing.add_failure = "cannot export the icon: busy";
  auto [command_tx, command_rx] = make_channel<EngineCommand>(rt, 32);
  auto [status_tx, status_rx] = make_channel<EngineStatus>(rt, 64);
  auto [event_tx, event_rx] = make_channel<auth::SessionEvent>(rt, 32);
  auto created = tray::TrayUi::create(
      {rt, config, tokens, command_tx, std::move(status_rx), event_tx, std::move(event_rx)},
      {std::make_unique<testing::ScriptedTrayHost>(failing), launcher, clock}, std::nullopt);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "cannot export the icon: busy");
  // The host is cleaned up even though adding the icon failed.
  EXPECT_TRUE(failing.removed);
}

TEST_F(TrayUiTest, FolderEntryAndLeftClickOpenTheSyncFolderWhileItExists) {
  const auto ui = make_tray(testing::user_named("Ada"));
  std::filesystem::create_directories(config.sync_folder);
  const auto folder = config.sync_folder.string();
  using Event = platform::TrayIconEvent;
  using Button = platform::TrayMouseButton;

  // The menu entry accounts for one opening. Of the five icon events only the release of the left
  // button adds another; opening on the press or the double click as well would open the folder
  // several times for one gesture.
  choose(MenuRow::Folder);
  host.icon_events = {{Event::Kind::ButtonDown, Button::Left},
                      {Event::Kind::ButtonUp, Button::Left},
                      {Event::Kind::ButtonUp, Button::Right},
                      {Event::Kind::DoubleClick, Button::Left},
                      {Event::Kind::Hover, Button::Left}};
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(launcher->opened(), (std::vector{folder, folder}));

  // Launcher failures go unreported.
  launcher->fail_with("no file manager");
  host.icon_events = {{Event::Kind::ButtonUp, Button::Left}};
  ASSERT_TRUE(ui->pass());
  // The failed attempt is recorded by the launcher too, so the count rises from 2 to 3.
  EXPECT_EQ(launcher->opened().size(), 3u);

  // With the folder gone, neither the entry nor the click may reach the launcher or write a log
  // line, so both counts have to stay as they were.
  std::filesystem::remove(config.sync_folder);
  const int before = tray_lines();
  choose(MenuRow::Folder);
  host.icon_events = {{Event::Kind::ButtonUp, Button::Left}};
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(launcher->opened().size(), 3u);
  EXPECT_EQ(tray_lines(), before) << log.dump();

  // Signed out, a click opens nothing.
  std::filesystem::create_directories(config.sync_folder);
  // The folder exists again, so only the sign-in state can stop the click. Both wait for the same
  // pass, which means the session event has to be applied before the icon event.
  send(auth::LoggedOut{});
  host.icon_events = {{Event::Kind::ButtonUp, Button::Left}};
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(launcher->opened().size(), 3u);
}

TEST_F(TrayUiTest, DashboardAndSettingsOpenWithTheDefaultHandler) {
  const auto ui = make_tray(testing::user_named("Ada"));
  // The settings entry opens the file only if it exists, so it is written first.
  testing::write_file(user.config_file(), "sync_folder = \"x\"\n");
  choose(MenuRow::Dashboard);
  choose(MenuRow::Settings);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(launcher->opened(),
            (std::vector<std::string>{config.web_url, user.config_file().string()}));
  EXPECT_EQ(
      log.count("INFO", testing::kTray, "tray: opening settings at " + user.config_file().string()),
      1);

  // A missing file is reported and not created, and the launcher count stays at 2.
  std::filesystem::remove(user.config_file());
  choose(MenuRow::Settings);
  ASSERT_TRUE(ui->pass());
  EXPECT_EQ(launcher->opened().size(), 2u);
  EXPECT_EQ(log.count("WARN", testing::kTray,
                      "config file does not exist: " + user.config_file().string()),
            1);
  EXPECT_FALSE(std::filesystem::exists(user.config_file()));
}

TEST_F(TrayUiTest, LongTooltipsAreCutForThePlatform) {
  const auto ui = make_tray(testing::user_named(std::string(200, 'n')));
  // The limit counts characters, not bytes. The prefix takes 11 of them (eight letters, two spaces
  // and the dash, which is three bytes in UTF-8), leaving 127 - 11 = 116 for the name. The menu
  // row has no such limit and keeps all 200.
  EXPECT_EQ(host.tooltip, "VELLUMOX \u2014 " + std::string(127 - 11, 'n'));
  EXPECT_EQ(row(MenuRow::Status).label, std::string(200, 'n'));
}

}  // namespace
}  // namespace vx
