/*
 * Checks which way of showing the files start-up ends with, and what the provider does on a system
 * without Cloud Files. One group of tests uses the facilities of the machine it runs on and skips
 * itself where these would be real. The other hands after_provider_start a null provider, as a
 * fallen-back start gives, along with simulated drive letters and a simulated subst command. Most
 * checks read the captured log, where the number of lines matters as much as their text.
 */
#include "cloud_provider/provider_mode.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cloud_provider/nav_pane.h"
#include "cloud_provider/register.h"
#include "log/log_targets.h"
#include "platform/sim/sim_drive_letters.h"
#include "platform/sim/sim_subst.h"
#include "runtime/runtime.h"
#include "support/log_capture.h"
#include "support/memory_session.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::SimDriveLetters;
using platform::sim::SimSubstRunner;
using testing::LogCapture;
using testing::TempFolder;

// True iff the system folder holds cldapi.dll (Windows 10 1709 and later);
// Linux and Wine have none.
bool system_has_cloud_files() {
#ifdef _WIN32
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure; the buffer is then not read and the answer is no.
  return length > 0 &&
         std::filesystem::exists(std::filesystem::path(system_folder) / L"cldapi.dll");
#else
  return false;
#endif
}

const std::string kClsidKey = "Software\\Classes\\CLSID\\" + std::string(kProviderClsid);
// The navigation pane setup writes this key as well as the CLSID key, and the clean-up has to
// remove both, so the tests check them one by one.
const std::string kNameSpaceKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\" +
    std::string(kProviderClsid);

class ProviderModeTest : public ::testing::Test {
 protected:
  // Shares drives and subst with the test, which can so prepare them and read the runs afterwards.
  // The empty sleep function makes waits for a drive take no time.
  vfs::DrivePlatform sim_drives() {
    return {drives, subst, [](std::chrono::milliseconds) {}};
  }

  TempFolder temp;
  // Only the path is made here, not the folder, so a test can tell whether the provider created
  // it.
  std::filesystem::path sync_folder = temp.path() / "Vellumox";
  std::shared_ptr<SimDriveLetters> drives = std::make_shared<SimDriveLetters>();
  std::shared_ptr<SimSubstRunner> subst = std::make_shared<SimSubstRunner>();
  LogCapture logs;
};

// The two below meet the system's own facilities: on Linux the absent ones.
// On Windows the real ones would register, map drives and edit the user's
// registry; windows_facilities_test checks those.
#ifdef _WIN32
constexpr const char* kRealFacilities =
    "on Windows the system's facilities are real ones; windows_facilities_test checks them";
#endif

TEST_F(ProviderModeTest, OnThisSystemStartUpFindsNoCloudFilesAndNoDrive) {
#ifdef _WIN32
  // The macro returns from the test body, so on Windows the rest is compiled but not run.
  GTEST_SKIP() << kRealFacilities;
#endif
  auto runtime = Runtime::start();
  ASSERT_TRUE(runtime.ok());
  auto store = StateStore::open(temp.path() / "sync.db");
  ASSERT_TRUE(store.ok() && store->migrate().ok());
  Config config = Config::defaults();
  config.sync_folder = sync_folder;

  auto mode = ProviderMode::start(
      config, *store, runtime->handle(), std::make_shared<testing::MemorySession>(),
      system_provider_platform("/usr/bin/vellumox-sync"), vfs::system_drive_platform());

  EXPECT_EQ(mode.kind(), ProviderMode::Kind::NoDrive);
  EXPECT_FALSE(mode.cloud_filter());
  // The single line is the provider's own. Finding no drive to map adds none, unlike a mount that
  // fails, which logs a warning.
  EXPECT_EQ(logs.lines().size(), 1u) << logs.dump();
  EXPECT_TRUE(
      logs.has("INFO", log::kProvider, "Cloud Filter API not supported, using legacy drive"));
  // With no provider and no drive there is nothing to take down, so the log must not grow.
  mode.shutdown();
  EXPECT_EQ(logs.lines().size(), 1u) << logs.dump();
}

// Where cldapi.dll is missing (Linux, Wine, Windows before 1709) the
// provider takes the system's absent facilities: it says so in its one line
// and touches neither the folder nor the registry, so start-up maps the
// drive letter.
TEST_F(ProviderModeTest, WithoutCloudFilesTheProviderFallsBackBeforeTouchingAnything) {
  // Asked at run time because a Windows build may also run under Wine, where the library is
  // missing.
  if (system_has_cloud_files()) {
    GTEST_SKIP() << "this system has cldapi.dll";
  }
  auto store = StateStore::open(temp.path() / "sync.db");
  ASSERT_TRUE(store.ok() && store->migrate().ok());
  auto platform = system_provider_platform(temp.path() / "vellumox-sync.exe");
  int remotes_built = 0;

  auto provider = CloudProvider::start_with(
      sync_folder, *store,
      [&]() -> std::shared_ptr<RemoteFiles> {
        // Returning null does no harm as long as the provider gives up before it asks for the
        // remote files; the count of 0 below confirms that.
        ++remotes_built;
        return nullptr;
      },
      platform);

  EXPECT_EQ(provider, nullptr);
  EXPECT_EQ(remotes_built, 0);
  EXPECT_EQ(logs.lines().size(), 1u) << logs.dump();
  EXPECT_TRUE(
      logs.has("INFO", log::kProvider, "Cloud Filter API not supported, using legacy drive"));
  EXPECT_FALSE(std::filesystem::exists(sync_folder));
  // Opening does not create the key, so a failure shows that start wrote no navigation pane entry.
  EXPECT_FALSE(platform.registry->open_key_for_write(kClsidKey).ok());
}

TEST_F(ProviderModeTest, TheCleanUpSucceedsOnThisSystemWithItsWarnings) {
#ifdef _WIN32
  GTEST_SKIP() << kRealFacilities;
#endif
  // Nothing was set up beforehand, so each removal finds nothing. That is worth a warning but is
  // no error: the result is still ok, and the closing info line is still written.
  auto done = unregister_all(system_provider_platform("/usr/bin/vellumox-sync"));

  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(logs.has("WARN", log::kProviderRegister,
                       "sync root was not registered, nothing to unregister"));
  // The text of system error 2 followed by its code in eight hex digits. Both keys log it, so a
  // missing first key does not keep the clean-up from trying the second.
  const auto not_found = std::string("The system cannot find the file specified. (0x00000002)");
  EXPECT_TRUE(logs.has("WARN", log::kProviderNavPane, "could not remove CLSID key: " + not_found));
  EXPECT_TRUE(logs.has("WARN", log::kProviderNavPane,
                       "could not remove Desktop NameSpace key: " + not_found));
  EXPECT_TRUE(logs.has("INFO", log::kProviderNavPane, "navigation pane entries cleaned up"));
}

#ifdef _WIN32
// "--unregister" where Cloud Files is missing (Wine): nothing is registered,
// and the navigation-pane rows an earlier run wrote are removed from the
// user's registry.
TEST_F(ProviderModeTest, TheCleanUpRemovesTheNavigationPaneRowsFromTheRegistry) {
  if (system_has_cloud_files()) {
    GTEST_SKIP() << "with cldapi.dll the clean-up would unregister this user's real sync root";
  }
  auto platform = system_provider_platform(temp.path() / "vellumox-sync.exe");
  ASSERT_TRUE(setup_navigation_pane(*platform.registry, sync_folder, icon_resource(platform)).ok());
  // Without these two checks the ones after the clean-up would also pass if the setup had written
  // nothing.
  ASSERT_TRUE(platform.registry->open_key_for_write(kClsidKey).ok());
  ASSERT_TRUE(platform.registry->open_key_for_write(kNameSpaceKey).ok());

  auto done = unregister_all(platform);

  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(platform.registry->open_key_for_write(kClsidKey).ok());
  EXPECT_FALSE(platform.registry->open_key_for_write(kNameSpaceKey).ok());
  EXPECT_TRUE(logs.has("WARN", log::kProviderRegister,
                       "sync root was not registered, nothing to unregister"));
  // Both keys existed this time, so neither removal may warn.
  EXPECT_EQ(logs.count("could not remove"), 0) << logs.dump();
  EXPECT_TRUE(logs.has("INFO", log::kProviderNavPane, "navigation pane entries cleaned up"));
}
#endif

TEST_F(ProviderModeTest, TheDriveLetterOutcomeMapsADriveAndShutdownRemovesIt) {
  // C is marked as in use and D as visible, which makes D the letter that gets mapped.
  drives->set_mask(platform::sim::drive_mask("C"));
  drives->set_visible({'D'});

  auto mode = ProviderMode::after_provider_start(nullptr, sync_folder, sim_drives());

  EXPECT_EQ(mode.kind(), ProviderMode::Kind::LegacyDrive);
  EXPECT_EQ(mode.drive_letter(), 'D');
  EXPECT_FALSE(mode.cloud_filter());
  EXPECT_TRUE(logs.has("INFO", log::kApp, "legacy drive mounted at D:\\"));

  mode.shutdown();
  // The second call must be harmless.
  mode.shutdown();
  // Three subst runs cover the mount and both shutdowns together, and the last of them removes the
  // mapping with "D: /D".
  EXPECT_EQ(subst->runs().size(), 3u);
  EXPECT_EQ(subst->runs().back(), (std::vector<std::string>{"D:", "/D"}));
}

TEST_F(ProviderModeTest, AMountErrorIsAWarningAndLeavesNoDrive) {
  drives->set_mask(platform::sim::drive_mask("C"));
  // The responder returns an error instead of a process output: the command could not be run at
  // all, as opposed to running and reporting a failure.
  subst->set_responder([](const std::vector<std::string>&) {
    return Result<platform::ProcessOutput, std::string>(err(std::string("not found")));
  });

  auto mode = ProviderMode::after_provider_start(nullptr, sync_folder, sim_drives());

  // A failed mount does not stop start-up; it goes on without a drive.
  EXPECT_EQ(mode.kind(), ProviderMode::Kind::NoDrive);
  EXPECT_TRUE(
      logs.has("WARN", log::kApp, "failed to mount legacy drive: failed to run subst command"));
}

}  // namespace
}  // namespace vx::cloud_provider
