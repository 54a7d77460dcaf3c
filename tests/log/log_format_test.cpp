/*
 * Checks the log filter and the line layout by calling enabled and format_line directly, so no
 * sink has to be installed.
 */
#include <gtest/gtest.h>

#include "log/log.h"

namespace vx::log {
namespace {

TEST(LogFilter, PassesTheProgramFromInfoAndTheHttpLibraryFromWarn) {
  struct Case {
    Level level;
    std::string_view target;
    bool passes;
  };
  // "vellumox_syncer" begins with the program's name but is another target: a child has to follow
  // after "::", so a bare prefix comparison would fail here.
  const Case cases[] = {
      {Level::Info, "vellumox_sync", true},
      {Level::Info, "vellumox_sync::sync", true},
      {Level::Error, "vellumox_sync::cloud_provider::filter", true},
      {Level::Debug, "vellumox_sync::cloud_provider::filter", false},
      {Level::Trace, "vellumox_sync", false},
      {Level::Info, "vellumox_syncer", false},
      {Level::Warn, kHttpLibrary, true},
      {Level::Info, kHttpLibrary, false},
      {Level::Error, "other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enabled(c.level, c.target), c.passes) << c.target;
  }
}

TEST(LogFormat, LineLayout) {
  using namespace std::chrono;
  const auto t = sys_days{year{2025} / 3 / 7} + 10h + 11min + 12s + 345678us;
  // The level is right-aligned in five columns, hence the two spaces before INFO and WARN.
  EXPECT_EQ(format_line(t, Level::Info, "vellumox_sync", "hello", {}),
            "2025-03-07T10:11:12.345678Z  INFO vellumox_sync: hello");
  // With an empty message the fields follow the target directly, with no extra space where the
  // message would be.
  EXPECT_EQ(format_line(t, Level::Warn, "vellumox_sync::tray", "",
                        {{"sync_folder", "/home/a/Vellumox"}, {"api", "http://x/api/v1"}}),
            "2025-03-07T10:11:12.345678Z  WARN vellumox_sync::tray: "
            "sync_folder=/home/a/Vellumox api=http://x/api/v1");
}

}  // namespace
}  // namespace vx::log
