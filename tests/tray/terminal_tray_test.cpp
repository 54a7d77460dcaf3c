// The terminal tray host over pipes: what it writes and what it reads.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/tray_host.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vx::platform {
namespace {

// Pipes as file descriptors, the kind the host takes, on either OS.
#ifdef _WIN32
bool make_pipe(int ends[2]) {
  return _pipe(ends, 64 * 1024, _O_BINARY | _O_NOINHERIT) == 0;
}
void close_fd(int fd) {
  _close(fd);
}
bool write_all(int fd, const std::string& text) {
  return _write(fd, text.data(), static_cast<unsigned>(text.size())) ==
         static_cast<int>(text.size());
}
void reads_never_wait(int) {}  // drain() peeks first
// Everything in the pipe now; an empty pipe would block a read.
std::string drain(int fd) {
  const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  std::string text;
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    const int got = _read(fd, chunk.data(), available);
    if (got <= 0) {
      break;
    }
    text.append(chunk, 0, static_cast<std::size_t>(got));
  }
  return text;
}
#else
bool make_pipe(int ends[2]) {
  return ::pipe2(ends, O_CLOEXEC) == 0;
}
void reads_never_wait(int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
}
void close_fd(int fd) {
  ::close(fd);
}
bool write_all(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}
#endif

using Kind = TrayMenuItem::Kind;

class TerminalTray : public ::testing::Test {
 protected:
  TerminalTray() {
    for (int* ends : {input, output, errors}) {
      EXPECT_TRUE(make_pipe(ends));
    }
    reads_never_wait(output[0]);
    reads_never_wait(errors[0]);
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
    // The writing end first: the host's reader sees the end of input.
#ifdef _WIN32
    // Windows' host reads on a detached thread that may still be in a read
    // of input[0]: closed, its handle number could go to the next test's
    // pipe, whose bytes that old thread would then take. It stays open.
    const int read_end = -1;
#else
    const int read_end = input[0];
#endif
    for (int fd : {input[1], read_end, output[0], output[1], errors[0], errors[1]}) {
      if (fd >= 0) {
        close_fd(fd);
      }
    }
  }

  std::string out() {
    return drain(output[0]);
  }
  std::string err() {
    return drain(errors[0]);
  }
  void type(const std::string& text) {
    ASSERT_TRUE(write_all(input[1], text));
  }
  void pump() {
    ASSERT_TRUE(host->pump(std::chrono::steady_clock::now()).ok());
  }
  // Until what was typed is handled: a pump returns once a whole line was,
  // and Windows' host reads on a thread of its own, so typed bytes may reach
  // it only after the pump began.
  void pump_typed() {
    ASSERT_TRUE(host->pump(std::chrono::steady_clock::now() + std::chrono::seconds(30)).ok());
  }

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
  pump_typed();
  EXPECT_EQ(host->take_selections(), std::vector<TrayItemIndex>{2});
  EXPECT_EQ(host->take_icon_events(),
            (std::vector<TrayIconEvent>{{TrayIconEvent::Kind::ButtonDown, TrayMouseButton::Left},
                                        {TrayIconEvent::Kind::ButtonUp, TrayMouseButton::Left}}));
  EXPECT_EQ(err(),
            "\"Login required\" is disabled\n"
            "no menu entry is labelled \"No Such Entry\"\n");

  // The rest of a line may come later; the end of input takes the last one.
  type("lumox");
  close_fd(input[1]);
  input[1] = -1;
  pump_typed();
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
