#include "sync/remote_name.h"

#include <gtest/gtest.h>

#include <optional>

namespace vx {
namespace {

using Fault = RemoteNameFault;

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
      {"dir../b", std::nullopt},
      {"name with spaces.txt", std::nullopt},
      {"ab:c.txt", std::nullopt},
      {"Docs/.hidden/a.txt", std::nullopt},  // synced locally too: only the file name counts
      {"", Fault::Empty},
      {std::string("a\0b", 3), Fault::Nul},
      {std::string("../\0", 4), Fault::Nul},
      {"/etc/passwd", Fault::Absolute},
      {"//server/share/x", Fault::Absolute},
      {"C:/Windows/x.dll", Fault::DriveOrRoot},
      {"C:", Fault::DriveOrRoot},
      {"c:evil.txt", Fault::DriveOrRoot},
      {"Docs/D:x.txt", Fault::DriveOrRoot},
      {"\\", Fault::DriveOrRoot},
      {"\\\\server\\share\\x", Fault::DriveOrRoot},
      {"Docs\\a.txt", Fault::Backslash},
      {"..\\x", Fault::Backslash},
      {"..", Fault::DotComponent},
      {"../x", Fault::DotComponent},
      {"a/../../x", Fault::DotComponent},
      {"./a", Fault::DotComponent},
      {"a/./b", Fault::DotComponent},
      {"a/.. /b", Fault::DotComponent},
      {"a/.../b", Fault::DotComponent},
      {"a/ /b", Fault::DotComponent},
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
    SCOPED_TRACE('"' + c.key + '"');
    EXPECT_EQ(check_remote_name(c.key), c.fault);
    auto path = local_path_for(folder, c.key);
    if (c.fault) {
      ASSERT_FALSE(path.ok());
      EXPECT_EQ(path.error(), *c.fault);
      continue;
    }
    ASSERT_TRUE(path.ok());
    const auto below = path->lexically_relative(folder);
    EXPECT_EQ(below.generic_string(), c.key);
    EXPECT_FALSE(below.empty() || *below.begin() == "..");
  }
}

TEST(RemoteName, JoinsKeyComponentByComponent) {
  auto path = local_path_for("/home/u/Vellumox", "Docs/Plans/a.txt");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, std::filesystem::path("/home/u/Vellumox") / "Docs" / "Plans" / "a.txt");
}

}  // namespace
}  // namespace vx
