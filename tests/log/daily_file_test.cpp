#include "log/daily_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/test_user.h"

namespace vx::log {
namespace {

using namespace std::chrono;
using testing::read_file;

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<system_clock::time_point> now =
      std::make_shared<system_clock::time_point>(sys_days{year{2025} / 3 / 7} + 23h + 59min);
  Clock clock() const {
    return [now = now] { return *now; };
  }
};

class DailyFileTest : public ::testing::Test {
 protected:
  testing::TestUser user;
  std::filesystem::path dir = user.root / "logs";
  ManualClock time;

  void SetUp() override { std::filesystem::create_directories(dir); }
};

TEST_F(DailyFileTest, NamesFilesByUtcDate) {
  EXPECT_EQ(DailyFile::file_name("vellumox.log", sys_days{year{2025} / 3 / 7} + 23h + 59min),
            "vellumox.log.2025-03-07");
  EXPECT_EQ(DailyFile::file_name("vellumox.log", sys_days{year{2025} / 12 / 31} + 24h),
            "vellumox.log.2026-01-01");
}

TEST_F(DailyFileTest, AppendsToTodaysFileAndRollsAtUtcMidnight) {
  testing::write_file(dir / "vellumox.log.2025-03-07", "earlier process\n");
  auto file = DailyFile::open(dir, "vellumox.log", time.clock());
  ASSERT_TRUE(file) << file.error();

  (*file)->append("before midnight");
  *time.now = sys_days{year{2025} / 3 / 7} + 23h + 59min + 59s + 999ms;
  (*file)->append("last moment");
  *time.now = sys_days{year{2025} / 3 / 8};
  (*file)->append("after midnight");
  (*file)->flush();

  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-07"),
            "earlier process\nbefore midnight\nlast moment\n");
  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-08"), "after midnight\n");
}

TEST_F(DailyFileTest, FailsWhenTodaysFileCannotBeOpened) {
  std::filesystem::create_directories(dir / "vellumox.log.2025-03-07");
  auto file = DailyFile::open(dir, "vellumox.log", time.clock());
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find((dir / "vellumox.log.2025-03-07").string()), std::string::npos)
      << file.error();
}

TEST_F(DailyFileTest, LosesLinesWhileTheNextDaysFileCannotBeOpenedThenResumes) {
  auto file = DailyFile::open(dir, "vellumox.log", time.clock());
  ASSERT_TRUE(file) << file.error();
  (*file)->append("day one");

  const auto blocked = dir / "vellumox.log.2025-03-08";
  std::filesystem::create_directories(blocked);
  *time.now = sys_days{year{2025} / 3 / 8} + 1h;
  (*file)->append("lost");
  (*file)->flush();
  std::filesystem::remove(blocked);
  (*file)->append("day two");
  (*file)->flush();

  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-07"), "day one\n");
  EXPECT_EQ(read_file(dir / "vellumox.log.2025-03-08"), "day two\n");
}

}  // namespace
}  // namespace vx::log
