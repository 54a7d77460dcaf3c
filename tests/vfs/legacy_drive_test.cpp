/*
 * Checks how a folder is mapped to a drive letter with the subst command and released again. Drive
 * letters and subst are simulated, while folders and links are real ones in a temporary directory.
 * A mount picks a free letter, creates and resolves the folder, clears the letter with "/D", maps
 * it and then polls until the drive's root is accessible. The tests read that sequence back from
 * the recorded runs, sleeps and log lines. Having no letter to use is an empty success, whereas a
 * failing step is an error.
 */
#include "vfs/legacy_drive.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_drive_letters.h"
#include "platform/sim/sim_subst.h"
#include "support/log_capture.h"
#include "support/symlinks.h"
#include "support/temp_folder.h"

namespace vx::vfs {
namespace {

using platform::sim::drive_mask;
using platform::sim::exited;
using platform::sim::SimDriveLetters;
using platform::sim::SimSubstRunner;
using testing::LogCapture;
using testing::TempFolder;

constexpr std::string_view kTarget = "vellumox_sync::vfs";
using Runs = std::vector<std::vector<std::string>>;

// The simulated mask and the visible roots are set separately and do not follow the subst runs. A
// mapped letter therefore stays free in the mask, and a test decides for itself whether the drive
// appears.
class LegacyDriveTest : public ::testing::Test {
 protected:
  LegacyDriveTest() {
    drives->set_mask(drive_mask("C"));
    drives->set_visible({'C', 'D', 'E', 'F'});
  }

  // The delay function records each wait instead of sleeping. It captures the fixture, so a drive
  // made with it must not outlive the test.
  DrivePlatform platform() {
    return {drives, subst, [this](std::chrono::milliseconds delay) { sleeps.push_back(delay); }};
  }
  // Resolved the way a mount resolves it, since the temporary directory may itself be reached
  // through a link.
  std::string target() const { return std::filesystem::canonical(temp.path()).string(); }

  TempFolder temp;
  LogCapture logs;
  std::shared_ptr<SimDriveLetters> drives = std::make_shared<SimDriveLetters>();
  std::shared_ptr<SimSubstRunner> subst = std::make_shared<SimSubstRunner>();
  std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(LegacyDriveTest, TakesTheFirstFreeLetterFromD) {
  struct Case {
    std::string in_use;
    char expected;
  };
  // The search starts at D: with only C in use, A and B are free but passed over. With C, D and E
  // taken the next one is F.
  for (const auto& c : {Case{"C", 'D'}, Case{"CDE", 'F'}, Case{"ABC", 'D'}}) {
    drives->set_mask(drive_mask(c.in_use));
    auto mounted = LegacyDrive::mount(temp.path(), platform());
    ASSERT_TRUE(mounted.ok() && mounted->has_value()) << c.in_use;
    EXPECT_EQ((*mounted)->letter(), c.expected) << c.in_use;
  }
}

TEST_F(LegacyDriveTest, MapsTheResolvedFolderWithoutTheExtendedLengthPrefix) {
  const auto real = temp.path() / "real";
  std::filesystem::create_directories(real);
  // Without links the folder resolves to itself; the prefix is still dropped.
  auto link = real;
  if (testing::symlinks_supported()) {
    link = temp.path() / "link";
    testing::make_link(real, link);
  }

  auto mounted = LegacyDrive::mount(link, platform());
  ASSERT_TRUE(mounted.ok() && mounted->has_value());

  const auto resolved = std::filesystem::canonical(real).string();
  // The letter is cleared before it is mapped, so a mapping left over from earlier does not get in
  // the way.
  EXPECT_EQ(subst->runs(), (Runs{{"D:", "/D"}, {"D:", resolved}}));
  EXPECT_TRUE(logs.has("INFO", kTarget,
                       "legacy drive mapped D:\\ -> " + resolved + " (verified accessible)"));
  // The root is checked before the first wait, so a drive that is there at once costs no delay.
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(LegacyDriveTest, CreatesAMissingFolderAndFallsBackToThePathWhenItCannotResolve) {
  const auto folder = temp.path() / "new" / "Vellumox";
  // Only the resolving step fails here. The mount goes on with the path as it was given.
  drives->fail_final_path({2, "The system cannot find the file specified."});
  auto mounted = LegacyDrive::mount(folder, platform());
  ASSERT_TRUE(mounted.ok() && mounted->has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(subst->runs().back(), (std::vector<std::string>{"D:", folder.string()}));
}

TEST_F(LegacyDriveTest, NoDriveLettersOrNoFreeLetterGivesNothing) {
  // Bit 0 stands for A. An empty mask means that no letters are known, not that all are free; the
  // second has all 26 in use; the third sets bits 3 to 25, so D to Z are taken and only A to C are
  // left, which are not used.
  for (std::uint32_t mask : {0u, drive_mask("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0x03FFFFF8u}) {
    drives->set_mask(mask);
    auto mounted = LegacyDrive::mount(temp.path() / "untouched", platform());
    ASSERT_TRUE(mounted.ok());
    EXPECT_FALSE(mounted->has_value());
  }
  EXPECT_TRUE(subst->runs().empty());
  // The letter is chosen before the folder is created, so giving up leaves nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "untouched"));
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(LegacyDriveTest, AFolderThatCannotBeCreatedIsAnError) {
  // A regular file in the parent's place makes creating the folder fail on every platform.
  testing::write_file(temp.path() / "file", "x");
  auto mounted = LegacyDrive::mount(temp.path() / "file" / "Vellumox", platform());
  ASSERT_FALSE(mounted.ok());
  EXPECT_EQ(mounted.error(), "failed to create sync folder for drive mount");
  EXPECT_TRUE(subst->runs().empty());
}

TEST_F(LegacyDriveTest, SubstThatCannotStartOrFailsIsAnError) {
  subst->set_responder(
      [](const std::vector<std::string>&) -> Result<platform::ProcessOutput, std::string> {
        return err(std::string("The system cannot find the file specified."));
      });
  auto not_started = LegacyDrive::mount(temp.path(), platform());
  ASSERT_FALSE(not_started.ok());
  EXPECT_EQ(not_started.error(), "failed to run subst command");

  subst->set_responder(
      [](const std::vector<std::string>& args) -> Result<platform::ProcessOutput, std::string> {
        // The clearing run fails as well, but its failure does not stop the mount: the error below
        // comes from the mapping run.
        if (args[1] == "/D") {
          return exited(1, "", "Invalid parameter - D:\r\n");
        }
        return exited(1, " \xff out \n", "\r\nInvalid parameter - " + args[1] + "\r\n");
      });
  auto failed = LegacyDrive::mount(temp.path(), platform());
  ASSERT_FALSE(failed.ok());
  // The message joins the trimmed error output and the trimmed standard output with a space. The
  // byte FF is not valid UTF-8 and becomes the replacement character, EF BF BD.
  EXPECT_EQ(failed.error(), "subst D:=" + target() +
                                " failed (exit exit code: 1): Invalid parameter - " + target() +
                                " \xEF\xBF\xBD out");
}

TEST_F(LegacyDriveTest, ADriveThatNeverAppearsIsRemovedAfterTwentyChecks) {
  drives->set_visible({'C'});
  auto mounted = LegacyDrive::mount(temp.path(), platform());

  ASSERT_FALSE(mounted.ok());
  EXPECT_EQ(mounted.error(), "drive D:\\ not accessible after subst (target: " + target() + ")");
  EXPECT_EQ(drives->root_checks(), 20);
  // Every failed check is followed by a 100 ms wait, the last one included, so a mount gives up
  // after 20 x 100 ms = 2 seconds. The letter is then unmapped so that no dead mapping stays
  // behind.
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(100)));
  EXPECT_EQ(subst->runs(), (Runs{{"D:", "/D"}, {"D:", target()}, {"D:", "/D"}}));
}

TEST_F(LegacyDriveTest, UnmountRunsSubstOnceHoweverOftenItIsCalled) {
  {
    auto mounted = LegacyDrive::mount(temp.path(), platform());
    ASSERT_TRUE(mounted.ok() && mounted->has_value());
    // After the move both objects are destroyed at the end of the block. Only one "/D" run may
    // follow the mapping, so the moved-from drive must no longer own the letter and the second
    // unmount must do nothing.
    auto drive = std::move(**mounted);
    drive.unmount();
    drive.unmount();
  }  // and destroyed
  EXPECT_EQ(subst->runs(), (Runs{{"D:", "/D"}, {"D:", target()}, {"D:", "/D"}}));
  EXPECT_EQ(logs.count("INFO", kTarget, "legacy drive D:\\ unmounted"), 1);
}

TEST_F(LegacyDriveTest, FailedRemovalIsOnlyLogged) {
  auto mounted = LegacyDrive::mount(temp.path(), platform());
  ASSERT_TRUE(mounted.ok() && mounted->has_value());
  auto first = std::move(**mounted);
  // The mask still shows only C in use, so this mount gets D as well. That gives two drives, one
  // for each way a removal can fail.
  auto second = LegacyDrive::mount(temp.path(), platform());
  ASSERT_TRUE(second.ok() && second->has_value());

  subst->set_responder([](const std::vector<std::string>&) {
    return Result<platform::ProcessOutput, std::string>(
        exited(1, "ignored", " Drive not found \n"));
  });
  // The first removal runs and exits with code 1, while the second cannot start at all. Neither
  // reaches the caller; each leaves its own warning.
  first.unmount();
  subst->set_responder([](const std::vector<std::string>&) {
    return Result<platform::ProcessOutput, std::string>(err(std::string("access denied")));
  });
  (*second)->unmount();

  EXPECT_TRUE(logs.has("WARN", kTarget, "subst /D D: exit exit code: 1: Drive not found"))
      << logs.dump();
  EXPECT_TRUE(logs.has("WARN", kTarget, "failed to run subst /D for D:: access denied"));
}

}  // namespace
}  // namespace vx::vfs
