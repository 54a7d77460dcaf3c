/*
 * Checks which names announced by the service may become local files, and where an accepted one
 * lands below the sync folder. Each table key goes through both check_remote_name and
 * local_path_for, which must agree: either both give a fault or the path leads back to exactly
 * that key. The first table holds on every system. The second lists names that only Windows
 * refuses, so its expectations depend on the build, as does the limit for accented names.
 */
#include "sync/remote_name.h"

#include <gtest/gtest.h>

#include <optional>

namespace vx {
namespace {

using Fault = RemoteNameFault;

// The table also settles which fault is reported when a key has several. "../" followed by a NUL
// byte is Nul and not DotComponent, "//server/share/x" is Absolute and not EmptyComponent, and a
// leading backslash is DriveOrRoot and not Backslash.
TEST(RemoteName, RefusesEveryKeyThatCouldLeaveTheFolderOrIsNotSynced) {
  struct Case {
    std::string key;
    std::optional<Fault> fault;
  };
  const Case cases[] = {
      {"a.txt", std::nullopt},
      {"Docs/Plans/a.txt", std::nullopt},
      {"Ünïcode/ß.txt", std::nullopt},
      {"a..b.txt", std::nullopt},
      {"name with spaces.txt", std::nullopt},
      {"Docs/.hidden/a.txt", std::nullopt},  // synced locally too: only the file name counts
      {"", Fault::Empty},
      {std::string("a\0b", 3), Fault::Nul},
      {std::string("../\0", 4), Fault::Nul},
      {"/etc/passwd", Fault::Absolute},
      {"//server/share/x", Fault::Absolute},
      {"\\", Fault::DriveOrRoot},
      {"\\\\server\\share\\x", Fault::DriveOrRoot},
      {"Docs\\a.txt", Fault::Backslash},
      {"..\\x", Fault::Backslash},
      {"..", Fault::DotComponent},
      {"../x", Fault::DotComponent},
      {"a/../../x", Fault::DotComponent},
      {"./a", Fault::DotComponent},
      {"a/./b", Fault::DotComponent},
      {"a//b", Fault::EmptyComponent},
      {"a/", Fault::EmptyComponent},
      {".vellumox-trash/a.txt", Fault::Ignored},
      {"Docs/.vellumox-trash/x", Fault::Ignored},
      {".vellumox-trash", Fault::Ignored},
      {"Docs/report.vellumox.tmp", Fault::Ignored},
      {"a/~lock", Fault::Ignored},
      {"Thumbs.db", Fault::Ignored},
      {".hidden", Fault::Ignored},
  };
  const std::filesystem::path folder = "/home/u/Vellumox";
  for (const auto& c : cases) {
    // The quotes make the empty key visible in a failure message.
    SCOPED_TRACE('"' + c.key + '"');
    EXPECT_EQ(check_remote_name(c.key), c.fault);
    auto path = local_path_for(folder, c.key);
    if (c.fault) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), *c.fault);
      continue;
    }
    ASSERT_TRUE(path.ok());
    // Taking the folder off again must give back the key. The comparison is purely lexical and
    // does not look at the disk.
    const auto below = path->lexically_relative(folder);
    EXPECT_EQ(below.generic_string(), c.key);
    // The test for an empty path comes first because an empty path has no first component to read.
    EXPECT_FALSE(below.empty() || *below.begin() == "..");
  }
}

// Windows reads some names as a drive, an alternate data stream of another
// file, a device, or (trimming trailing dots and spaces) another file; Linux
// holds every one of them as it stands, and they sync there.
TEST(RemoteName, NameRulesAreThoseOfThisSystem) {
  struct Case {
    // The fault expected on Windows; elsewhere each of these keys must be accepted.
    std::string_view key;
    Fault on_windows;
  };
  const Case cases[] = {
      {"c:notes.txt", Fault::DriveOrRoot},
      {"C:/Windows/x.dll", Fault::DriveOrRoot},
      {"C:", Fault::DriveOrRoot},
      {"Docs/D:x.txt", Fault::DriveOrRoot},
      {"a/.. /b", Fault::DotComponent},
      {"a/.../b", Fault::DotComponent},
      {"a/ /b", Fault::DotComponent},
      {"ab:c.txt", Fault::SystemReserved},
      {"notes.txt:x", Fault::SystemReserved},
      {"Docs/ab:c/d.txt", Fault::SystemReserved},
      {"NUL", Fault::SystemReserved},
      {"Docs/nul.txt", Fault::SystemReserved},
      {"com1.log", Fault::SystemReserved},
      {"LPT9", Fault::SystemReserved},
      {"CON .txt", Fault::SystemReserved},
      {"CONOUT$", Fault::SystemReserved},
      {"a.", Fault::SystemReserved},
      {"dir../b", Fault::SystemReserved},
      {"Docs/b /c", Fault::SystemReserved},
      {"a?.txt", Fault::SystemReserved},
      {"x*y", Fault::SystemReserved},
      {"q\"u", Fault::SystemReserved},
      {"x\x01y", Fault::SystemReserved},
      {"COM\u00b9", Fault::SystemReserved},
  };
  const std::filesystem::path folder = "/home/u/Vellumox";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
#ifdef _WIN32
    const std::optional<Fault> here = c.on_windows;
#else
    const std::optional<Fault> here = std::nullopt;
#endif
    EXPECT_EQ(check_remote_name(c.key), here);
    const auto path = local_path_for(folder, c.key);
    // A path must come back exactly when no fault is expected.
    ASSERT_EQ(path.ok(), !here.has_value());
    if (path) {
      EXPECT_EQ(path->lexically_relative(folder).generic_string(), c.key);
    }
  }
  // Near misses of the device names: "console.txt" only starts like CON, "COM10.txt" has two
  // digits and "LPT" has none. A check by prefix alone would refuse them.
  const std::string_view files_everywhere[] = {"console.txt", "NULL", "COM10.txt", "LPT",
                                               "auxiliary",   "a.b",  "a b.txt",   ".x/a.txt"};
  for (const std::string_view key : files_everywhere) {
    SCOPED_TRACE(key);
    EXPECT_EQ(check_remote_name(key), std::nullopt);
  }
  // A name longer than any system here holds: 255 bytes on Linux, 255
  // UTF-16 units on Windows, where each "é" is one unit of two bytes.
  const std::string longest(255, 'n');
  // The limit applies to one component, not to the whole key: this key has 260 bytes but its
  // longest component has 255. One more "n" makes 256 and is refused.
  EXPECT_EQ(check_remote_name("Docs/" + longest), std::nullopt);
  EXPECT_EQ(check_remote_name("Docs/" + longest + "n"), Fault::TooLong);
  EXPECT_EQ(check_remote_name(std::string(800 * 1000, 'n') + ".txt"), Fault::TooLong);
  // 200 letters of two bytes each are 400 bytes, over the limit on Linux, but only 200 UTF-16
  // units, within it on Windows.
  std::string accented;
  for (int i = 0; i < 200; ++i) {
    accented += "\u00e9";
  }
#ifdef _WIN32
  EXPECT_EQ(check_remote_name(accented), std::nullopt);
#else
  EXPECT_EQ(check_remote_name(accented), Fault::TooLong);
#endif
}

// Compares against a path built with operator/, so the expectation holds whichever separator the
// system prefers.
TEST(RemoteName, JoinsKeyComponentByComponent) {
  auto path = local_path_for("/home/u/Vellumox", "Docs/Plans/a.txt");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, std::filesystem::path("/home/u/Vellumox") / "Docs" / "Plans" / "a.txt");
}

}  // namespace
}  // namespace vx
