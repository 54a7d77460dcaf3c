/*
 * Drives DailyFile with a clock that the test moves by hand, in a throw-away user's log folder,
 * and reads the files back from disk. The clock starts a minute before midnight UTC, so a small
 * step is enough to make the appender change files. Content is compared only after flush. A folder
 * placed under a log file's name stands in for a file that cannot be opened.
 */
#include "log/daily_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/test_user.h"
#include "runtime/manual_clock.h"

namespace vx::log {
namespace {

using namespace std::chrono;
using testing::read_file;

// A calendar the test sets by hand.
struct ManualTime {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
      ManualClock::Mode::Held, sys_days{year{2025} / 3 / 7} + 23h + 59min);
  // Converts an absolute time to the relative step the clock takes: from 23:59 to 23:59:59.999 it
  // advances by 59.999 s.
  void set(system_clock::time_point time) {
    clock->advance(duration_cast<Clock::Duration>(time - clock->wall_now()));
  }
};

class DailyFileTest : public ::testing::Test {
 protected:
  testing::TestUser user;
  std::filesystem::path dir = user.root / "logs";
  ManualTime time;

  void SetUp() override { std::filesystem::create_directories(dir); }
};

TEST_F(DailyFileTest, NamesFilesByUtcDate) {
  EXPECT_EQ(DailyFile::file_name("vellumox.log", sys_days{year{2025} / 3 / 7} + 23h + 59min),
            "vellumox.log.2025-03-07");
  EXPECT_EQ(DailyFile::file_name("vellumox.log", sys_days{year{2025} / 12 / 31} + 24h),
            "vellumox.log.2026-01-01");
}

TEST_F(DailyFileTest, AppendsToTodaysFileAndRollsAtUtcMidnight) {
  // The line already in the file shows that opening appends and does not truncate.
  testing::write_file(dir / "vellumox.log.2025-03-07", "earlier process\n");
  auto file = DailyFile::open(dir, "vellumox.log", time.clock);
  ASSERT_TRUE(file) << file.error();

  (*file)->append("before midnight");
  time.set(sys_days{year{2025} / 3 / 7} + 23h + 59min + 59s + 999ms);
  (*file)->append("last moment");
  time.set(sys_days{year{2025} / 3 / 8});
  (*file)->append("after midnight");
  (*file)->flush();

  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-07"),
            "earlier process\nbefore midnight\nlast moment\n");
  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-08"), "after midnight\n");
}

TEST_F(DailyFileTest, FailsWhenTodaysFileCannotBeOpened) {
  // A folder of that name blocks the open even for a user whom file permissions would not stop.
  std::filesystem::create_directories(dir / "vellumox.log.2025-03-07");
  auto file = DailyFile::open(dir, "vellumox.log", time.clock);
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find((dir / "vellumox.log.2025-03-07").string()), std::string::npos)
      << file.error();
}

TEST_F(DailyFileTest, LosesLinesWhileTheNextDaysFileCannotBeOpenedThenResumes) {
  auto file = DailyFile::open(dir, "vellumox.log", time.clock);
  ASSERT_TRUE(file) << file.error();
  (*file)->append("day one");

  const auto blocked = dir / "vellumox.log.2025-03-08";
  std::filesystem::create_directories(blocked);
  time.set(sys_days{year{2025} / 3 / 8} + 1h);
  (*file)->append("lost");
  (*file)->flush();
  // The clock stays put from here on, so the next append has to retry the open by itself, without
  // a change of date to prompt it.
  std::filesystem::remove(blocked);
  (*file)->append("day two");
  (*file)->flush();

  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-07"), "day one\n");
  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-08"), "day two\n");
}

}  // namespace
}  // namespace vx::log
