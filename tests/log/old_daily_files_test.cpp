/*
 * Fills a log folder with names on both sides of the age limit, near misses of the daily form, a
 * folder and a link, then runs the removal for a fixed moment and compares what it reports with
 * what is left on disk. The fixture creates the folder before each test, and the helper checks
 * each reported removal before returning the names.
 */
#include "log/old_daily_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/test_user.h"
#include "support/symlinks.h"

namespace vx::log {
namespace {

using namespace std::chrono;

class OldDailyFiles : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir); }

  // Runs the removal on 2025-03-20, just before midnight UTC; the names it
  // removed, each checked to be gone.
  std::set<std::string> remove_at_end_of_day() {
    std::set<std::string> removed;
    // The limit counts calendar days, not hours: 2025-03-20 less 14 days is 2025-03-06, which
    // stays, although by this time of day that date began almost 15 days ago. 2025-03-05 is the
    // newest to go.
    const auto now = sys_days{year{2025} / 3 / 20} + 23h + 59min + 59s;
    for (const auto& removal : remove_old_daily_files(dir, "vellumox.log", now, days{14})) {
      EXPECT_FALSE(removal.error) << removal.path << ": " << removal.error.message();
      EXPECT_FALSE(std::filesystem::exists(removal.path)) << removal.path;
      removed.insert(removal.path.filename().string());
    }
    return removed;
  }

  testing::TestUser user;
  std::filesystem::path dir = user.root / "logs";
};

TEST_F(OldDailyFiles, RemovesOnlyDailyFilesMoreThanFourteenDaysBeforeToday) {
  const std::set<std::string> old = {"vellumox.log.2025-03-05", "vellumox.log.2025-02-28",
                                     "vellumox.log.2024-12-31", "vellumox.log.1999-01-01"};
  const std::set<std::string> kept = {
      "vellumox.log.2025-03-20",  // today
      "vellumox.log.2025-03-06",  // fourteen days back
      "vellumox.log.2025-03-21",  // a day ahead (clock set back)
      "vellumox.log.2025-02-30",  // no such day
      "vellumox.log.2025-3-01",   // not the daily form
      "vellumox.log.+025-03-01",
      "vellumox.log.2025-03-01.gz",  // someone's archive
      "vellumox.log",
      "other.log.2025-01-01",  // another prefix
      "vellumox.logX2025-01-01",
  };
  for (const auto& names : {old, kept}) {
    for (const auto& name : names) {
      // Each file holds its own name, so reading it back later shows that it was neither removed
      // nor rewritten.
      testing::write_file(dir / name, name);
    }
  }
  std::filesystem::create_directories(dir / "vellumox.log.2025-01-02");  // a folder, not a log
  const bool links = testing::symlinks_supported();
  if (links) {
    // The name is old enough to qualify, so only the entry being a link keeps it in place.
    testing::make_link(user.root / "elsewhere", dir / "vellumox.log.2025-01-03");
  }
  // If the removal followed the link, this file outside the log folder would be lost.
  testing::write_file(user.root / "elsewhere", "not ours to remove");

  EXPECT_EQ(remove_at_end_of_day(), old);
  for (const auto& name : kept) {
    EXPECT_EQ(testing::read_file(dir / name), name);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "vellumox.log.2025-01-02"));
  if (links) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "vellumox.log.2025-01-03"));
  }
  EXPECT_EQ(testing::read_file(user.root / "elsewhere"), "not ours to remove");
}

TEST_F(OldDailyFiles, AMissingFolderRemovesNothing) {
  // Works only because SetUp left the folder empty. The helper also rejects an entry with an
  // error, so a missing folder must not be reported as a failure.
  std::filesystem::remove(dir);
  EXPECT_TRUE(remove_at_end_of_day().empty());
}

}  // namespace
}  // namespace vx::log
