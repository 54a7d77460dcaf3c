/*
 * Calls the functions that register and unregister the sync root directly, without a provider
 * around them. Registering reads the user's SID, builds the id from it, looks the id up, creates
 * the folder and only then registers; a failure at any of these steps ends it with that step's
 * message. Unregistering takes the registration away first and the navigation pane entries second.
 * The tests set one simulator to fail or to hold an earlier state, then check the result, the
 * simulators and the log.
 */
#include "cloud_provider/register.h"

#include <gtest/gtest.h>

#include "cloud_provider/nav_pane.h"
#include "cloud_provider/sim_platform.h"
#include "cloud_provider/sync_root_id.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using testing::LogCapture;
using testing::SimPlatform;
using testing::TempFolder;

// Ends in "!" because the account part after the last separator is empty. The SID in the middle is
// the default one of SimPlatform.
constexpr auto kId = "Vellumox!S-1-5-21-1-2-3-1001!";
const std::string kClsidKey = "Software\\Classes\\CLSID\\" + std::string(kProviderClsid);

TEST(SyncRootId, JoinsProviderSidAndEmptyAccount) {
  platform::sim::SimUserSidSource sid("S-1-5-21-1-2-3-1001");
  auto id = current_sync_root_id(sid);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, "Vellumox!S-1-5-21-1-2-3-1001!");
}

TEST(SyncRootId, SidThatCannotBeReadIsAnError) {
  platform::sim::SimUserSidSource sid;
  sid.fail({5, "Access is denied."});
  auto id = current_sync_root_id(sid);
  ASSERT_FALSE(id.ok());
  // The message names the step that failed; the system's own text is not part of it.
  EXPECT_EQ(id.error().display(), "failed to get current user SID");
}

class RegisterTest : public ::testing::Test {
 protected:
  SimPlatform sim;
  TempFolder temp;
  LogCapture logs;
};

TEST_F(RegisterTest, RegistersANewFolderWithTheFixedPolicies) {
  // The parent "deep" does not exist either, so the whole chain of folders has to be created.
  const auto folder = temp.path() / "deep" / "Vellumox";
  ASSERT_TRUE(register_sync_root(sim.platform(), folder).ok());

  EXPECT_TRUE(std::filesystem::is_directory(folder));
  auto registration = sim.sync_roots->registration(kId);
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->path, folder);
  EXPECT_EQ(registration->display_name, "Vellumox");
  // The program path from SimPlatform with ",0" appended, the usual form for an icon index within
  // a file.
  EXPECT_EQ(registration->icon_resource, "C:\\Program Files\\Vellumox\\vellumox-sync.exe,0");
  EXPECT_EQ(registration->version, "0.1.0");
  // The policies are compared as plain numbers, so changing one in the registration code fails
  // here.
  EXPECT_EQ(registration->hydration_policy, 2u);
  EXPECT_EQ(registration->hydration_policy_modifier, 8u);
  EXPECT_EQ(registration->population_policy, 1u);
  EXPECT_FALSE(registration->show_siblings_as_group);
  EXPECT_TRUE(registration->allow_pinning);
  EXPECT_TRUE(logs.has("INFO", log::kProviderRegister,
                       "sync root registered: Vellumox -> " + folder.string()))
      << logs.dump();
}

TEST_F(RegisterTest, AnExistingRegistrationAfterAnUncleanExitIsKept) {
  platform::SyncRootRegistration earlier;
  earlier.id = kId;
  // Differs from the folder asked for below, to show that only the id decides: the old path is
  // kept and not updated.
  earlier.path = "/elsewhere";
  sim.sync_roots->add_registration(earlier);
  const auto folder = temp.path() / "missing";

  ASSERT_TRUE(register_sync_root(sim.platform(), folder).ok());

  EXPECT_TRUE(logs.has("INFO", log::kProviderRegister, "sync root already registered"));
  EXPECT_EQ(sim.sync_roots->register_calls(), 0);
  EXPECT_EQ(sim.sync_roots->registration(kId)->path, "/elsewhere");
  // The lookup comes before the folder is created, so an existing registration means that nothing
  // is made on disk.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// Here the path itself is a file, which gives the message about a valid directory. In the "create
// folder" case further down its parent is a file, and creating the folder is what fails.
TEST_F(RegisterTest, AFileAsSyncFolderIsNotAValidDirectory) {
  const auto file = temp.path() / "file.txt";
  testing::write_file(file, "x");

  auto done = register_sync_root(sim.platform(), file);

  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().display(), "failed to set sync root path (is it a valid directory?)");
  EXPECT_EQ(sim.sync_roots->register_calls(), 0);
  EXPECT_EQ(testing::read_file(file), "x");
}

TEST_F(RegisterTest, EachFailingStepHasItsMessage) {
  const platform::OsError failure{0x80004005, "Unspecified error"};
  struct Case {
    std::string name;
    std::function<void(SimPlatform&, std::filesystem::path&)> arrange;
    std::string message;
  };
  // In the order in which the steps run, so each case gets past the steps of the cases before it.
  const std::vector<Case> cases = {
      {"sid", [&](SimPlatform& s, auto&) { s.user_sid->fail(failure); },
       "failed to get current user SID"},
      {"lookup", [&](SimPlatform& s, auto&) { s.sync_roots->fail_lookup(failure); },
       "failed to check sync root registration"},
      {"create folder",
       [&](SimPlatform&, std::filesystem::path& folder) {
         // Puts a file at "blocked", the parent of the sync folder, so "blocked/Vellumox" cannot
         // be created.
         testing::write_file(folder.parent_path(), "a file where a folder should be");
       },
       "failed to create sync folder"},
      {"register", [&](SimPlatform& s, auto&) { s.sync_roots->fail_register(failure); },
       "CfRegisterSyncRoot failed"},
  };
  for (const auto& c : cases) {
    // A new simulator and a new folder for each case, since a failure once set would otherwise
    // carry over into the next.
    SimPlatform fresh;
    TempFolder dir;
    auto folder = dir.path() / "blocked" / "Vellumox";
    c.arrange(fresh, folder);
    auto done = register_sync_root(fresh.platform(), folder);
    ASSERT_FALSE(done.ok()) << c.name;
    EXPECT_EQ(done.error().display(), c.message) << c.name;
    EXPECT_FALSE(fresh.sync_roots->registration(kId).has_value()) << c.name;
  }
}

TEST_F(RegisterTest, UnregisterRemovesRegistrationAndNavigationPane) {
  ASSERT_TRUE(register_sync_root(sim.platform(), temp.path()).ok());
  // The navigation pane is set up separately, so that there are entries for the unregistration to
  // remove.
  ASSERT_TRUE(setup_navigation_pane(*sim.registry, temp.path(), "icon,0").ok());

  ASSERT_TRUE(unregister_sync_root(sim.platform()).ok());

  EXPECT_FALSE(sim.sync_roots->registration(kId).has_value());
  EXPECT_FALSE(sim.registry->has_key(kClsidKey));
  EXPECT_TRUE(logs.has("INFO", log::kProviderRegister, "sync root unregistered"));
  EXPECT_TRUE(logs.has("INFO", log::kProviderNavPane, "navigation pane entries cleaned up"));
}

TEST_F(RegisterTest, UnregisterWithoutRegistrationWarnsAndStillCleansTheNavigationPane) {
  // A lookup that fails is treated like one that finds nothing: it warns, attempts no
  // unregistration, cleans the navigation pane and still succeeds.
  for (bool lookup_fails : {false, true}) {
    SimPlatform fresh;
    if (lookup_fails) {
      fresh.sync_roots->fail_lookup({0x80004005, "Unspecified error"});
    }
    ASSERT_TRUE(setup_navigation_pane(*fresh.registry, temp.path(), "icon,0").ok());

    ASSERT_TRUE(unregister_sync_root(fresh.platform()).ok());

    EXPECT_EQ(fresh.sync_roots->unregister_calls(), 0);
    EXPECT_FALSE(fresh.registry->has_key(kClsidKey));
  }
  // One warning per round; the log belongs to the fixture and covers both.
  EXPECT_EQ(logs.count("WARN", log::kProviderRegister,
                       "sync root was not registered, nothing to unregister"),
            2);
}

TEST_F(RegisterTest, FailedUnregistrationStopsBeforeTheNavigationPane) {
  ASSERT_TRUE(register_sync_root(sim.platform(), temp.path()).ok());
  ASSERT_TRUE(setup_navigation_pane(*sim.registry, temp.path(), "icon,0").ok());
  sim.sync_roots->fail_unregister({0x80070005, "Access is denied."});

  auto done = unregister_sync_root(sim.platform());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().display(), "failed to unregister sync root");
  // The early return leaves the navigation pane entries in place.
  EXPECT_TRUE(sim.registry->has_key(kClsidKey));

  // The failure is still set, so this attempt ends the same way. unregister_all gives the message
  // itself as its error, while unregister_sync_root gives an error object with display().
  auto cleanup = unregister_all(sim.platform());
  ASSERT_FALSE(cleanup.ok());
  EXPECT_EQ(cleanup.error(), "failed to unregister sync root");
}

}  // namespace
}  // namespace vx::cloud_provider
