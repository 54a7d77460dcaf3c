/*
 * Runs init_logging against a throw-away user's log folder and checks where records end up. There
 * are three outcomes: a guard when the daily file is in use, an empty optional when the folder
 * cannot be made and output goes to the console, and an error when the folder is fine but the file
 * cannot be opened. Records are read only after the guard's scope has closed, because dropping it
 * flushes the queue.
 */
#include "main/logging_setup.h"

#include <gtest/gtest.h>

#include "config/test_user.h"
#include "log/daily_file.h"
#include "log/log.h"

namespace vx {
namespace {

class InitLogging : public ::testing::Test {
 protected:
  // The installed sink is global to the process. The console fallback returns no guard that could
  // remove it, so it would stay active in later tests.
  void TearDown() override { log::uninstall(); }

  // Every log file, so that a run across midnight reads both days.
  std::string all_logs() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(user.log_dir())) {
      text += testing::read_file(entry.path());
    }
    return text;
  }

  testing::TestUser user;
  testing::ScopedUser as_user{user};
};

TEST_F(InitLogging, WritesFilteredRecordsToTodaysFileOnceTheGuardIsDropped) {
  // Midnight UTC may pass during the test, so the file may carry the date from before or after the
  // run.
  const auto before = std::chrono::system_clock::now();
  {
    auto guard = init_logging();
    ASSERT_TRUE(guard) << guard.error();
    ASSERT_TRUE(guard->has_value());
    log::info(log::kApp, "kept");
    log::debug(log::kApp, "dropped debug");
    log::warn(log::kHttpLibrary, "kept from the HTTP library");
    log::info(log::kHttpLibrary, "dropped library info");
  }
  const auto after = std::chrono::system_clock::now();
  EXPECT_TRUE(
      std::filesystem::exists(user.log_dir() / log::DailyFile::file_name("vellumox.log", before)) ||
      std::filesystem::exists(user.log_dir() / log::DailyFile::file_name("vellumox.log", after)));
  const auto text = all_logs();
  EXPECT_NE(text.find(" INFO vellumox_sync: kept\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" WARN libcurl: kept from the HTTP library\n"), std::string::npos) << text;
  // Both records that must be filtered out contain this word and the kept ones do not, so one
  // search covers them.
  EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
}

TEST_F(InitLogging, RemovesDailyFilesMoreThanFourteenDaysOld) {
  using std::chrono::days;
  const auto now = std::chrono::system_clock::now();
  const auto name = [](auto time) { return log::DailyFile::file_name("vellumox.log", time); };
  // A day of margin on each side, so a run across midnight sees the same.
  for (const auto age : {days(0), days(13), days(16), days(400)}) {
    // The limit is 14 days. If midnight passes, the file of 13 days becomes 14 days old and still
    // stays, and the one of 16 is beyond the limit either way.
    testing::write_file(user.log_dir() / name(now - age), "old line\n");
  }
  {
    auto guard = init_logging();
    ASSERT_TRUE(guard) << guard.error();
  }
  EXPECT_TRUE(std::filesystem::exists(user.log_dir() / name(now)));
  EXPECT_TRUE(std::filesystem::exists(user.log_dir() / name(now - days(13))));
  EXPECT_FALSE(std::filesystem::exists(user.log_dir() / name(now - days(16))));
  EXPECT_FALSE(std::filesystem::exists(user.log_dir() / name(now - days(400))));
  // Today's file existed before the start, so its old line must still come first.
  EXPECT_TRUE(testing::read_file(user.log_dir() / name(now)).starts_with("old line\n"));
}

TEST_F(InitLogging, FallsBackToStandardOutputWithoutALogDirectory) {
  testing::write_file(user.log_dir(), "a file where the log folder belongs");
  ::testing::internal::CaptureStdout();
  {
    auto guard = init_logging();
    ASSERT_TRUE(guard) << guard.error();
    // Success with an empty optional tells the caller that logging works but there is no file
    // writer to keep alive.
    EXPECT_FALSE(guard->has_value());
    log::info(log::kApp, "to the console");
  }
  const auto out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" INFO vellumox_sync: to the console\n"), std::string::npos) << out;
}

TEST_F(InitLogging, FailsWhenTodaysFileCannotBeOpened) {
  const auto now = std::chrono::system_clock::now();
  // Blocks tomorrow's name as well, so that passing midnight cannot let the open succeed.
  for (const auto day : {now, now + std::chrono::hours(24)}) {
    std::filesystem::create_directories(user.log_dir() /
                                        log::DailyFile::file_name("vellumox.log", day));
  }
  auto guard = init_logging();
  ASSERT_FALSE(guard);
  // Compares the path only up to the date, since the message may name either day.
  EXPECT_NE(guard.error().find((user.log_dir() / "vellumox.log.").string()), std::string::npos)
      << guard.error();
}

}  // namespace
}  // namespace vx
