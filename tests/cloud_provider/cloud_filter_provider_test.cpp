// The provider's whole life over the Cloud Filter table (register, connect,
// convert, serve, quit), with cldapi.dll played by the fake table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cloud_provider/cloud_provider.h"
#include "cloud_provider/provider_fixture.h"
#include "log/log_targets.h"
#include "platform/cloud_filter/cloud_filter_connection.h"
#include "platform/cloud_filter/cloud_filter_sync_roots.h"
#include "platform/sim/fake_cloud_filter.h"
#include "platform/sim/sim_attribute_watcher.h"
#include "platform/sim/sim_user_registry.h"
#include "platform/sim/sim_user_sid.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using namespace platform::cf;
using platform::sim::FakeCloudFilter;

// The provider's name, the user's SID and an empty last part, joined by exclamation marks. The SID
// has to match the one platform() hands out, or lookups by this id would miss.
constexpr auto kId = "Vellumox!S-1-5-21-1-2-3-1001!";

std::string describe(std::uint32_t code) {
  return "error " + std::to_string(code);
}

// Keeps the record of registered folders in a map that tests can read directly. Remembering an id
// again replaces its path, and forgetting an unknown one does nothing.
class MemorySyncRootPaths final : public SyncRootPaths {
 public:
  std::optional<std::filesystem::path> find(const std::string& id) override {
    auto found = paths.find(id);
    return found == paths.end() ? std::nullopt : std::optional(found->second);
  }
  Result<void, platform::OsError> remember(const std::string& id,
                                           const std::filesystem::path& path) override {
    paths[id] = path;
    return {};
  }
  void forget(const std::string& id) override { paths.erase(id); }

  std::map<std::string, std::filesystem::path> paths;
};

class CloudFilterProviderTest : public testing::ProviderStartTest {
 protected:
  // Each call makes new objects over the same fake and the same paths, so what one set registers
  // is there for the next, as it would be for a second run of the program. The last member
  // replaces the provider's waits with a function that returns at once.
  ProviderPlatform platform() {
    return {make_cloud_filter_sync_roots(fake.table(), describe, paths),
            std::make_shared<platform::sim::SimUserSidSource>("S-1-5-21-1-2-3-1001"),
            std::make_shared<platform::sim::SimUserRegistry>(),
            make_cloud_filter_connection(fake.table(), describe),
            make_cloud_filter_converter(fake.table(), describe),
            std::make_shared<platform::sim::SimAttributeWatcher>(),
            "C:\\Program Files\\Vellumox\\vellumox-sync.exe",
            [](std::chrono::milliseconds) {}};
  }

  // Gives nullptr when the provider could not start; the reason is then in the logs.
  std::unique_ptr<CloudProvider> start() {
    return CloudProvider::start_with(
        sync_folder, *store, [this] { return remote; }, platform());
  }

  std::shared_ptr<MemorySyncRootPaths> paths = std::make_shared<MemorySyncRootPaths>();
  FakeCloudFilter fake;
};

TEST_F(CloudFilterProviderTest, StartRegistersConnectsAndConvertsAndQuitTakesItAllDown) {
  auto provider = start();
  ASSERT_NE(provider, nullptr) << logs.dump();

  const auto registration = fake.registration(sync_folder);
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->provider_name, "Vellumox");
  EXPECT_EQ(registration->provider_version, "0.1.0");
  EXPECT_EQ(registration->identity, kId);
  EXPECT_EQ(registration->hydration, CF_HYDRATION_POLICY_FULL);
  EXPECT_EQ(registration->hydration_modifier,
            CF_HYDRATION_POLICY_MODIFIER_ALLOW_FULL_RESTART_HYDRATION);
  // The shell's "Full" (1) is the Cloud Filter's FULL (2).
  EXPECT_EQ(registration->population, CF_POPULATION_POLICY_FULL);
  EXPECT_EQ(paths->paths.at(kId), sync_folder);
  EXPECT_EQ(fake.connected_root(), sync_folder);
  EXPECT_EQ(fake.connect_flags(), 6u);
  EXPECT_TRUE(fake.placeholders().contains(sync_folder / "old" / "notes.txt"));
  // The folder is converted along with the file in it.
  EXPECT_TRUE(fake.placeholders().contains(sync_folder / "old"));
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_TRUE(logs.has("INFO", log::kProvider, "cloud provider initialized"));

  // The file's text, "from an earlier run", is 19 bytes long, so the request covers all of it and
  // a single transfer answers it.
  ASSERT_TRUE(
      fake.fire(CF_CALLBACK_TYPE_FETCH_DATA,
                {.path = sync_folder / "old" / "notes.txt", .file_size = 19, .length = 19}));
  fake.wait_idle();
  ASSERT_EQ(fake.operations().size(), 1u);
  EXPECT_EQ(fake.operations()[0].data, "from an earlier run");

  // Shutdown undoes the start: the root is disconnected and unregistered, and the record of its
  // path is dropped, so a later run finds nothing left over.
  provider->shutdown();

  EXPECT_FALSE(fake.connected());
  EXPECT_FALSE(fake.registered(sync_folder));
  EXPECT_TRUE(paths->paths.empty());
  EXPECT_TRUE(logs.has("INFO", log::kProviderRegister, "sync root unregistered"));
  // Converted files held their data, so unregistering kept them.
  EXPECT_TRUE(std::filesystem::exists(sync_folder / "old" / "notes.txt"));
}

TEST_F(CloudFilterProviderTest, AfterACrashTheRecordedRegistrationIsFoundAndKept) {
  // What a run that crashed left: the registration and its record.
  ASSERT_TRUE(
      platform()
          .sync_roots
          ->register_sync_root({kId, sync_folder, "Vellumox", "", "0.1.0", 2, 8, 1, false, true})
          .ok());

  // This start builds its own platform objects and knows of the earlier registration only through
  // the shared paths and fake.
  auto provider = start();

  ASSERT_NE(provider, nullptr) << logs.dump();
  EXPECT_TRUE(logs.has("INFO", log::kProviderRegister, "sync root already registered"));
  const auto calls = fake.calls();
  // The single call is the one made by the set-up above; start must add none.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CfRegisterSyncRoot"), 1);
  EXPECT_TRUE(fake.connected());
}

TEST_F(CloudFilterProviderTest, ARefusedRegistrationFallsBackAndForgetsTheFolder) {
  fake.fail("CfRegisterSyncRoot", FakeCloudFilter::kRefused);

  EXPECT_EQ(start(), nullptr);

  // No record may outlast a refused registration, or the next run would look up a folder that was
  // never registered.
  EXPECT_TRUE(paths->paths.empty());
  EXPECT_FALSE(fake.connected());
  EXPECT_EQ(logs.count("cloud provider init failed, falling back to legacy drive: cloud provider: "
                       "sync root registration failed"),
            1)
      << logs.dump();
}

TEST_F(CloudFilterProviderTest, AFileHeldByAnotherProgramIsSkippedByTheConversion) {
  // Must come before start(), which converts the files already in the folder before it returns.
  fake.lock_file(sync_folder / "old" / "notes.txt");

  auto provider = start();

  ASSERT_NE(provider, nullptr);
  EXPECT_FALSE(fake.placeholders().contains(sync_folder / "old" / "notes.txt"));
  // One file that cannot be opened costs only itself: its folder is still converted and the
  // provider still starts.
  EXPECT_TRUE(fake.placeholders().contains(sync_folder / "old"));
  // Skipping a file must not leave a handle open either.
  EXPECT_EQ(fake.open_handles(), 0);
}

}  // namespace
}  // namespace vx::cloud_provider
