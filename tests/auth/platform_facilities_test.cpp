// The platform facilities that sign-in uses: the device name and the launcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device_name.h"
#include "platform/linux/xdg_open_launcher.h"
#include "support/temp_folder.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

TEST(DeviceName, IsTheHostName) {
  // The zeroed buffer and the length of one less keep the name terminated even if gethostname cuts
  // it short.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(device_name(), std::string(host));
  EXPECT_FALSE(device_name().empty());
}

class LauncherTest : public ::testing::Test {
 protected:
  // The script writes next to itself, to opener.args and opener.done. The marker comes last, so
  // once it exists the arguments are complete.
  void SetUp() override {
    // Writes how many arguments it got and the first one, then a marker.
    std::ofstream(dir_ / "opener") << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"$0.args\"\n"
                                   << "touch \"$0.done\"\n";
    // The temporary stream closed at the end of its statement. That matters because Linux refuses
    // to execute a file still open for writing.
    fs::permissions(dir_ / "opener", fs::perms::owner_all);
  }

  // The opener is a process of its own, so its marker is polled for. After 30 seconds the wait
  // ends anyway, and a missing file reads as an empty string.
  std::string recorded() {
    const auto done = dir_ / "opener.done";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(done) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(dir_ / "opener.args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempFolder folder_{"vx-launcher-"};
  // Refers into folder_, which therefore has to be declared first.
  const fs::path& dir_ = folder_.path();
};

TEST_F(LauncherTest, PassesTheTargetAsOneUntouchedArgument) {
  // A shell would split this at the space and the ampersand and run the $(...) part. Arriving
  // whole, it gives a count of 1.
  const std::string target = "https://example.test/device?user_code=AB CD&x=$(touch pwned);'\"";
  const auto launcher = make_xdg_open_launcher((dir_ / "opener").string());
  ASSERT_TRUE(launcher->open(target).ok());
  EXPECT_EQ(recorded(), "1\n" + target);
}

TEST_F(LauncherTest, RefusesTargetsThatAreNotPathsOrAddresses) {
  // The opener exists here, so the refusals cannot come from a missing program. "--help" stands
  // for targets an opener would read as an option.
  const auto launcher = make_xdg_open_launcher((dir_ / "opener").string());
  EXPECT_FALSE(launcher->open("").ok());
  EXPECT_FALSE(launcher->open("--help").ok());
}

TEST_F(LauncherTest, AnOpenerThatCannotStartIsAnError) {
  const auto launcher = make_xdg_open_launcher((dir_ / "missing-opener").string());
  const auto opened = launcher->open("https://example.test/");
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("cannot start"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace vx::platform
