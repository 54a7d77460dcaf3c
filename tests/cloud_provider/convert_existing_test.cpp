/*
 * Runs convert_existing_files over real temporary folders with a simulated converter and checks
 * the order of conversions, the returned counts and the log. The converter remembers what it
 * turned into a placeholder, so a second pass over the same tree shows what is skipped. The other
 * tests cover a file held open elsewhere, links that loop or dangle, and a folder that does not
 * exist.
 */
#include "cloud_provider/convert_existing.h"

#include <gtest/gtest.h>

#include "log/log_targets.h"
#include "platform/sim/sim_placeholder_converter.h"
#include "support/log_capture.h"
#include "support/symlinks.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::SimPlaceholderConverter;
using testing::LogCapture;
using testing::TempFolder;

class ConvertExistingTest : public ::testing::Test {
 protected:
  TempFolder temp;
  SimPlaceholderConverter converter;
  LogCapture logs;
};

TEST_F(ConvertExistingTest, ChildrenComeBeforeTheirDirectoryAndASecondPassConvertsNothing) {
  const auto root = temp.path();
  testing::write_file(root / "a" / "b" / "c.txt", "c");

  auto first = convert_existing_files(converter, root);
  // The walk is depth first: c.txt, then b, then a. The vector comparison pins this order, not
  // just the set of paths.
  EXPECT_EQ(converter.conversions(),
            (std::vector<std::filesystem::path>{root / "a" / "b" / "c.txt", root / "a" / "b",
                                                root / "a"}));
  EXPECT_EQ(first.converted, 3u);
  EXPECT_EQ(first.skipped, 0u);
  EXPECT_TRUE(logs.has("INFO", log::kProviderFilter,
                       "convert_existing_files: converted 3 files to placeholders (0 already "
                       "converted)"));

  auto second = convert_existing_files(converter, root);
  EXPECT_EQ(second.converted, 0u);
  // The two directories count as well as the file, hence 3 on both passes.
  EXPECT_EQ(second.skipped, 3u);
  EXPECT_EQ(logs.lines().size(), 1u) << logs.dump();  // the summary is debug now
  // Both passes must have closed each handle they opened.
  EXPECT_EQ(converter.open_handles(), 0);
  // The sync folder itself is the starting point and is left unconverted.
  EXPECT_FALSE(converter.is_placeholder(root));
}

TEST_F(ConvertExistingTest, AFileHeldByAnotherProgramIsSkipped) {
  testing::write_file(temp.path() / "busy.docx", "x");
  testing::write_file(temp.path() / "free.txt", "y");
  // The hold has to be in place before the pass, which then goes on to free.txt instead of
  // stopping.
  converter.hold_exclusively(temp.path() / "busy.docx");

  auto counts = convert_existing_files(converter, temp.path());

  EXPECT_EQ(counts.converted, 1u);
  // A held file adds to the same count as one that is already a placeholder, so the summary prints
  // it in the parentheses.
  EXPECT_EQ(counts.skipped, 1u);
  EXPECT_FALSE(converter.is_placeholder(temp.path() / "busy.docx"));
  EXPECT_TRUE(logs.has("INFO", log::kProviderFilter,
                       "convert_existing_files: converted 1 files to placeholders (1 already "
                       "converted)"));
}

TEST_F(ConvertExistingTest, LinksAreFollowedButNeverRoundInCircles) {
  // Creating links can be refused by the system, and then there is nothing to test.
  if (!testing::symlinks_supported()) {
    GTEST_SKIP() << testing::kNoSymlinks;
  }
  const auto root = temp.path();
  testing::write_file(root / "dir" / "f.txt", "f");
  // The target comes first, the link second: dir/up points to the root, and broken points to a
  // path that does not exist.
  testing::make_link(root, root / "dir" / "up");
  testing::make_link(root / "missing", root / "broken");

  auto counts = convert_existing_files(converter, root);

  // dir/up leads back to the root: neither walked nor converted.
  EXPECT_EQ(converter.conversions(),
            (std::vector<std::filesystem::path>{root / "dir" / "f.txt", root / "dir"}));
  // Links that are passed over do not count as skipped either.
  EXPECT_EQ(counts.skipped, 0u);
}

TEST_F(ConvertExistingTest, AnUnreadableSyncFolderOnlyWarns) {
  auto counts = convert_existing_files(converter, temp.path() / "missing");
  EXPECT_EQ(counts.converted + counts.skipped, 0u);
  ASSERT_EQ(logs.lines().size(), 1u);
  // The text after this prefix depends on the operating system, so the test matches the fixed part
  // alone.
  EXPECT_NE(logs.lines()[0].find("WARN " + std::string(log::kProviderFilter) +
                                 ": convert_existing_files: cannot read sync folder: "),
            std::string::npos);
}

}  // namespace
}  // namespace vx::cloud_provider
