// The terminal tray host over pipes: what it writes and what it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/tray_host.h"

namespace vx::platform {
namespace {

using Kind = TrayMenuItem::Kind;

class TerminalTray : public ::testing::Test {
 protected:
  TerminalTray() {
    for (int* ends : {input, output, errors}) {
      EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    host = make_terminal_tray_host(input[0], output[1], errors[1]);
    const std::vector<TrayMenuItem> menu = {{Kind::Text, "Login required", false},
                                            {Kind::Separator, "", false},
                                            {Kind::Text, "Sync Now", true},
                                            {Kind::Text, "", false},
                                            {Kind::Text, "Quit Vellumox", true}};
    EXPECT_TRUE(host->add_icon({}, "VELLUMOX Sync \u2014 Starting...", menu).ok());
  }
  ~TerminalTray() override {
    host.reset();
    for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  std::string out() { return drain(output[0]); }
  std::string err() { return drain(errors[0]); }
  void type(const std::string& text) {
    ASSERT_EQ(::write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void pump() { ASSERT_TRUE(host->pump(std::chrono::steady_clock::now()).ok()); }

  int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
  std::unique_ptr<TrayHost> host;
};

TEST_F(TerminalTray, WritesTheStateTheLoopStartsWithThenEveryChange) {
  ASSERT_TRUE(host->set_tooltip("VELLUMOX \u2014 Login required").ok());
  ASSERT_TRUE(host->set_item(0, "Waiting", false).ok());
  EXPECT_EQ(out(), "");
  pump();
  EXPECT_EQ(out(),
            "tooltip: VELLUMOX \u2014 Login required\n"
            "item 1: Waiting (disabled)\n"
            "item 3: Sync Now\n"
            "item 4:  (disabled)\n"
            "item 5: Quit Vellumox\n");

  ASSERT_TRUE(host->set_item(2, "Sync Now", true).ok());  // unchanged: nothing
  ASSERT_TRUE(host->set_tooltip("VELLUMOX \u2014 Login required").ok());
  ASSERT_TRUE(host->set_item(2, "Sync Now", false).ok());
  ASSERT_TRUE(host->set_item(3, "Code: AB-CD", false).ok());
  ASSERT_TRUE(host->set_tooltip("VELLUMOX \u2014 Ada").ok());
  EXPECT_EQ(out(),
            "item 3: Sync Now (disabled)\n"
            "item 4: Code: AB-CD (disabled)\n"
            "tooltip: VELLUMOX \u2014 Ada\n");
}

TEST_F(TerminalTray, ReadsChoicesAndClicksAndRefusesTheRest) {
  pump();
  (void)out();
  type("Sync Now\r\nLogin required\nclick\n\nNo Such Entry\nQuit Vel");
  pump();
  EXPECT_EQ(host->take_selections(), std::vector<TrayItemIndex>{2});
  EXPECT_EQ(host->take_icon_events(),
            (std::vector<TrayIconEvent>{{TrayIconEvent::Kind::ButtonDown, TrayMouseButton::Left},
                                        {TrayIconEvent::Kind::ButtonUp, TrayMouseButton::Left}}));
  EXPECT_EQ(err(),
            "\"Login required\" is disabled\n"
            "no menu entry is labelled \"No Such Entry\"\n");

  // The rest of a line may come later; the end of input takes the last one.
  type("lumox");
  ::close(input[1]);
  input[1] = -1;
  pump();
  EXPECT_EQ(host->take_selections(), std::vector<TrayItemIndex>{4});
  // From now on nothing changes; each pump only waits for its deadline.
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  ASSERT_TRUE(host->pump(later).ok());
  EXPECT_GE(std::chrono::steady_clock::now(), later);
  EXPECT_TRUE(host->take_selections().empty());
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace vx::platform
