/*
 * Starts and shuts down the cloud provider against simulated system facilities and checks what
 * each outcome leaves behind. A test sets up the simulators in sim, calls start(), and then reads
 * those same simulators and the captured log. A start that cannot finish returns null, which means
 * the caller falls back to a drive letter. Failures meant for start must be set before start();
 * those meant for teardown are set between start() and shutdown(), so that the start itself
 * succeeds.
 */
#include <gtest/gtest.h>

#include "cloud_provider/cloud_provider.h"
#include "cloud_provider/nav_pane.h"
#include "cloud_provider/provider_fixture.h"
#include "cloud_provider/sim_platform.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using testing::LogCapture;
using testing::SimPlatform;
using testing::TempFolder;

// Built from the SID that SimPlatform hands out; with another SID there, the registration lookups
// below would find nothing.
constexpr auto kId = "Vellumox!S-1-5-21-1-2-3-1001!";
const std::string kClsidKey = "Software\\Classes\\CLSID\\" + std::string(kProviderClsid);

class ProviderLifecycleTest : public testing::ProviderStartTest {
 protected:
  // The factory counts its calls, so a test can tell whether start gave up before it wanted the
  // remote files. It captures this, so the provider must not outlive the fixture.
  std::unique_ptr<CloudProvider> start() {
    return CloudProvider::start_with(
        sync_folder, *store,
        [this] {
          ++remotes_built;
          return remote;
        },
        sim.platform());
  }

  int remotes_built = 0;
  SimPlatform sim;
};

TEST_F(ProviderLifecycleTest, StartBringsTheSyncRootUpAndShutdownTakesItAllDown) {
  auto provider = start();
  ASSERT_NE(provider, nullptr) << logs.dump();

  EXPECT_TRUE(sim.sync_roots->registration(kId).has_value());
  EXPECT_TRUE(sim.registry->has_key(kClsidKey));
  EXPECT_TRUE(sim.cloud_files->connected());
  EXPECT_EQ(sim.cloud_files->sync_root(), sync_folder);
  EXPECT_TRUE(sim.cloud_files->flags().require_process_info);
  EXPECT_TRUE(sim.cloud_files->flags().require_full_file_path);
  EXPECT_TRUE(sim.attribute_watcher->watching());
  EXPECT_EQ(sim.attribute_watcher->root(), sync_folder);
  // The fixture wrote this file before the provider existed, so start has to convert what is
  // already in the folder, parent folders included.
  EXPECT_TRUE(sim.placeholders->is_placeholder(sync_folder / "old" / "notes.txt"));
  EXPECT_TRUE(sim.placeholders->is_placeholder(sync_folder / "old"));
  EXPECT_EQ(remotes_built, 1);
  EXPECT_TRUE(logs.has("INFO", log::kProvider, "cloud provider connected to sync root"));
  EXPECT_TRUE(logs.has("INFO", log::kProvider, "cloud provider initialized"));

  // Callbacks and watcher reports reach the provider while it is connected.
  auto ticket = sim.cloud_files->raise_fetch_data({sync_folder / "old" / "notes.txt", {}, 19},
                                                  {.required_offset = 0, .required_length = 19});
  // The text is 19 bytes long, so the request above covers the whole file. The test puts nothing
  // into remote; the expected bytes are those of the local file.
  EXPECT_EQ(ticket->transferred_bytes(), "from an earlier run");
  EXPECT_TRUE(sim.attribute_watcher->emit({sync_folder / "old"}));

  provider->shutdown();

  EXPECT_TRUE(logs.has("INFO", log::kProvider, "cloud provider shutting down..."));
  EXPECT_FALSE(sim.cloud_files->connected());
  EXPECT_TRUE(sim.attribute_watcher->stop_requested());
  EXPECT_FALSE(sim.sync_roots->registration(kId).has_value());
  EXPECT_FALSE(sim.registry->has_key(kClsidKey));
  // The watcher stops at once here, so shutdown never has to wait for it.
  EXPECT_TRUE(sim.sleeps->empty());

  provider.reset();  // a second shutdown does nothing
  EXPECT_EQ(sim.sync_roots->unregister_calls(), 1);
}

TEST_F(ProviderLifecycleTest, WithoutCloudFilesTheDriveLetterIsUsedAndNothingIsTouched) {
  // A "no" and a question that fails must end the same way: null, no registry key, no registration
  // attempt and the same info line.
  for (bool question_fails : {false, true}) {
    SimPlatform fresh;
    if (question_fails) {
      fresh.sync_roots->fail_is_supported({0x80004005, "Unspecified error"});
    } else {
      fresh.sync_roots->set_supported(false);
    }
    // The copy shares its simulators with fresh, and start() reads sim, so this has to come before
    // the call.
    sim = fresh;
    EXPECT_EQ(start(), nullptr);
    EXPECT_TRUE(sim.registry->keys().empty());
    EXPECT_EQ(sim.sync_roots->register_calls(), 0);
  }
  // Both counts run over the two rounds, since the fixture and its log are shared by them.
  EXPECT_EQ(remotes_built, 0);
  EXPECT_EQ(
      logs.count("INFO", log::kProvider, "Cloud Filter API not supported, using legacy drive"), 2);
}

TEST_F(ProviderLifecycleTest, AFailedStepFallsBackToTheDriveLetterWithOneWarning) {
  const platform::OsError failure{0x80070005, "Access is denied."};
  // registered_after is true where the failing step comes after the registration: a failed start
  // does not take the registration back.
  struct Case {
    std::function<void(SimPlatform&)> arrange;
    std::string message;
    bool registered_after;
  };
  const std::vector<Case> cases = {
      {[&](SimPlatform& s) { s.sync_roots->fail_register(failure); },
       "cloud provider: sync root registration failed", false},
      {[&](SimPlatform& s) { s.registry->fail_create_key(kClsidKey + "\\Instance", failure); },
       "cloud provider: navigation pane setup failed", true},
      {[&](SimPlatform& s) { s.cloud_files->fail_connect(failure); },
       "cloud provider: CfConnectSyncRoot failed", true},
  };
  for (const auto& c : cases) {
    SimPlatform fresh;
    c.arrange(fresh);
    sim = fresh;
    EXPECT_EQ(start(), nullptr) << c.message;
    EXPECT_TRUE(logs.has("WARN", log::kProvider,
                         "cloud provider init failed, falling back to legacy drive: " + c.message))
        << logs.dump();
    EXPECT_EQ(sim.sync_roots->registration(kId).has_value(), c.registered_after) << c.message;
    // Whichever step failed, the folder is left unconnected, unwatched and unconverted.
    EXPECT_FALSE(sim.cloud_files->connected());
    EXPECT_FALSE(sim.attribute_watcher->watching());
    EXPECT_TRUE(sim.placeholders->conversions().empty());
  }
}

TEST_F(ProviderLifecycleTest, ShutdownWaitsUntilTheWatcherHasLetGo) {
  sim.attribute_watcher->defer_stop(true);
  auto provider = start();
  ASSERT_NE(provider, nullptr);
  *sim.on_sleep = [&] {
    // The simulator records a wait before it runs this hook, so the size is already 3 during the
    // third wait. The watcher lets go then, and shutdown asks for no fourth.
    if (sim.sleeps->size() == 3) {
      sim.attribute_watcher->complete_stop();
    }
  };

  provider->shutdown();

  EXPECT_EQ(*sim.sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(150)));
  EXPECT_FALSE(sim.sync_roots->registration(kId).has_value());
}

TEST_F(ProviderLifecycleTest, TeardownFailuresAreWarningsAndShutdownCompletes) {
  auto provider = start();
  ASSERT_NE(provider, nullptr);
  // Both failures are set at once: the unregister warning must still appear although the
  // disconnect failed too.
  sim.cloud_files->fail_disconnect({0x80070005, "Access is denied."});
  sim.sync_roots->fail_unregister({0x80070005, "Access is denied."});

  provider->shutdown();

  EXPECT_TRUE(logs.has("WARN", log::kProvider,
                       "cloud provider teardown error: failed to unregister sync root"));
  // A failed unregistration ends the clean-up before the navigation pane, so its key stays.
  EXPECT_TRUE(sim.registry->has_key(kClsidKey));
}

}  // namespace
}  // namespace vx::cloud_provider
