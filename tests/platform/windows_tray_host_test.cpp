// The Windows notification-area icon against a real desktop (Wine's, under
// Xvfb in the test run): the icon is added and changed, clicks on it arrive
// as icon events, its menu returns the enabled item the user picks, and it
// survives the shell's "TaskbarCreated" restart.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/tray_host.h"

namespace vx::platform {
namespace {

using namespace std::chrono_literals;

constexpr UINT kIconMessage = WM_APP + 1;

TrayImage square_image() {
  TrayImage image{16, 16, {}};
  image.rgba.assign(16 * 16 * 4, 0x80);
  return image;
}

const std::vector<TrayMenuItem> kMenu = {
    {TrayMenuItem::Kind::Text, "All files synced", false},
    {TrayMenuItem::Kind::Separator, "", false},
    {TrayMenuItem::Kind::Text, "Sync Now", true},
    {TrayMenuItem::Kind::Text, "Quit Vellumox", true},
};

HWND tray_window() {
  return FindWindowW(L"VellumoxSyncTrayWindow", nullptr);
}

void pump_for(TrayHost& host, std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(host.pump(deadline).ok());
  }
}

// Presses `keys` in the popup menu once it is open (it runs a modal loop
// inside the host's pump, on the host's thread).
std::jthread press_in_menu(std::vector<WORD> keys) {
  return std::jthread([keys = std::move(keys)] {
    HWND menu = nullptr;
    for (int tries = 0; tries < 500 && menu == nullptr; ++tries) {
      menu = FindWindowW(L"#32768", nullptr);
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(menu, nullptr) << "the menu did not open";
    for (const WORD key : keys) {
      PostMessageW(menu, WM_KEYDOWN, key, 0);
      std::this_thread::sleep_for(50ms);
    }
  });
}

TEST(WindowsTrayHost, ShowsTheIconTakesClicksAndMenuChoicesAndSurvivesAShellRestart) {
  auto made = make_desktop_tray_host();
  ASSERT_TRUE(made.ok()) << made.error();
  TrayHost& host = **made;
  auto added = host.add_icon(square_image(), "VELLUMOX \u2014 All files synced", kMenu);
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_TRUE(host.set_tooltip(std::string(300, 'x')).ok()) << "a long tooltip is shortened";
  EXPECT_TRUE(host.set_item(0, "Syncing 3 files", false).ok());

  HWND window = tray_window();
  ASSERT_NE(window, nullptr);

  PostMessageW(window, kIconMessage, MAKEWPARAM(10, 10), MAKELPARAM(WM_LBUTTONUP, 1));
  PostMessageW(window, kIconMessage, MAKEWPARAM(10, 10), MAKELPARAM(WM_RBUTTONDOWN, 1));
  pump_for(host, 200ms);
  const std::vector<TrayIconEvent> clicks = {
      {TrayIconEvent::Kind::ButtonUp, TrayMouseButton::Left},
      {TrayIconEvent::Kind::ButtonDown, TrayMouseButton::Right}};
  EXPECT_EQ(host.take_icon_events(), clicks);

  {
    // Up from the bottom: "Quit Vellumox", then "Sync Now".
    auto keys = press_in_menu({VK_UP, VK_UP, VK_RETURN});
    PostMessageW(window, kIconMessage, MAKEWPARAM(10, 10), MAKELPARAM(WM_CONTEXTMENU, 1));
    pump_for(host, 1500ms);
  }
  EXPECT_EQ(host.take_selections(), std::vector<TrayItemIndex>{2});

  {
    auto keys = press_in_menu({VK_ESCAPE});
    PostMessageW(window, kIconMessage, MAKEWPARAM(10, 10), MAKELPARAM(WM_CONTEXTMENU, 1));
    pump_for(host, 1000ms);
  }
  EXPECT_TRUE(host.take_selections().empty()) << "a closed menu chooses nothing";

  // The shell broadcasts "TaskbarCreated" when it restarts (and on Windows
  // also when the screen's scale changes, while the icon still exists).
  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(host.set_tooltip("VELLUMOX \u2014 Syncing").ok()) << "the icon is there again";
}

TEST(WindowsTrayHost, PumpReturnsAtItsDeadlineWhenNothingHappens) {
  auto made = make_desktop_tray_host();
  ASSERT_TRUE(made.ok()) << made.error();
  const auto deadline = std::chrono::steady_clock::now() + 50ms;
  ASSERT_TRUE((*made)->pump(deadline).ok());
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
  EXPECT_TRUE((*made)->take_selections().empty());
  EXPECT_TRUE((*made)->take_icon_events().empty());
}

}  // namespace
}  // namespace vx::platform
