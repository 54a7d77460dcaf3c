// Quitting as a Cloud Files provider unregisters the sync root, and the
// platform then deletes every placeholder that holds none of its data. Those
// files were never deleted by the user: neither the pass still running at
// quit nor the next start's pass may delete them on the service.
#include <gtest/gtest.h>

#include <thread>

#include "platform/cloud_filter/cloud_filter_text.h"
#include "platform/sim/fake_cloud_filter.h"
#include "sync/engine_harness.h"
#include "sync/full_sync.h"

namespace vx {
namespace {

using platform::sim::FakeCloudFilter;
using testing::kDemoEmail;

void register_root(FakeCloudFilter& fake, const std::filesystem::path& root) {
  const auto path = platform::cf::path_to_platform(root);
  const auto name = platform::cf::utf16_from_utf8("Vellumox");
  platform::cf::CF_SYNC_REGISTRATION registration{};
  registration.StructSize = sizeof registration;
  registration.ProviderName = name.c_str();
  platform::cf::CF_SYNC_POLICIES policies{};
  policies.StructSize = sizeof policies;
  ASSERT_EQ(fake.table().CfRegisterSyncRoot(path.c_str(), &registration, &policies, 0), 0);
}

TEST(QuitTeardown, PlaceholdersTheUnregistrationRemovesAreNeverDeletedRemotely) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  FakeCloudFilter fake;
  register_root(fake, harness.folder());
  // Placeholders as the provider leaves them: rows of remote files that were
  // never hydrated here, one file opened (hydrated) by the user.
  for (const std::string key : {"a.txt", "b.txt", "docs/c.txt", "opened.txt"}) {
    const bool opened = key == "opened.txt";
    SyncStateRecord row;
    row.relative_path = key;
    row.remote_id = server->put_file(kDemoEmail, key, "contents of " + key);
    row.status = SyncStatus::Synced;
    row.is_hydrated = false;
    ASSERT_TRUE(harness.store().upsert(row).ok());
    testing::write_file(harness.file(key), opened ? "contents of " + key : "");
    fake.add_placeholder(harness.file(key), 12 + static_cast<std::int64_t>(key.size()), opened);
  }

  // The user quits during a pass: the shutdown token is cancelled, then the
  // provider unregisters the root while the pass may still run.
  std::thread pass([&] { harness.run(full_sync(harness.engine())); });
  harness.engine().stopping.cancel();
  const auto root = platform::cf::path_to_platform(harness.folder());
  ASSERT_EQ(fake.table().CfUnregisterSyncRoot(root.c_str()), 0);
  pass.join();
  EXPECT_FALSE(std::filesystem::exists(harness.file("a.txt")));
  EXPECT_TRUE(std::filesystem::exists(harness.file("opened.txt")));

  // The next start's pass finds the placeholders gone.
  auto [status_tx, status_rx] = make_channel<EngineStatus>(harness.handle(), 1000);
  SyncEngine next(harness.handle(), harness.config(), harness.store(), std::move(status_tx), true,
                  harness.environment());
  harness.run(full_sync(next));

  EXPECT_EQ(server->list_files(kDemoEmail).size(), 4u);
  for (const std::string key : {"a.txt", "b.txt", "docs/c.txt"}) {
    const auto row = harness.row(key);
    ASSERT_TRUE(row.has_value()) << key;
    EXPECT_FALSE(row->is_hydrated) << key;
  }
}

}  // namespace
}  // namespace vx
