// The callbacks against a real devserver through the provider's own
// ApiClient, with the platform simulated.
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "cloud_provider/api_remote_files.h"
#include "cloud_provider/callback_fixture.h"
#include "log/log_targets.h"
#include "runtime/manual_clock.h"
#include "support/devserver.h"
#include "support/memory_session.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::SimOperation;
using testing::DevServer;
using testing::kDemoEmail;

// The next GET below `path_prefix` answers `status` (0: the real answer),
// its body cut after `cut_after` bytes unless that is -1.
testing::FaultRule get_fault(std::string path_prefix, int status, std::int64_t cut_after = -1) {
  testing::FaultRule rule;
  // Only GET requests match, so uploads and deletions pass untouched.
  rule.method = "GET";
  rule.path_prefix = std::move(path_prefix);
  rule.status = status;
  rule.body = "refused";
  rule.cut_body_after = cut_after;
  return rule;
}

// Connects a simulated Cloud Files to the real callbacks, and these through a real client to a
// devserver. A test raises a callback on cloud_files and then looks at the recorded operations,
// the server, the store and the log. Members are destroyed in reverse order, so cloud_files goes
// before the store, and the store before the temporary folder that holds its database; keep that
// order when adding members.
class ServiceCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server comes first because the client needs its address and a token it issued.
    server = DevServer::start();
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok());
    runtime.emplace(std::move(started).value());
    const auto tokens = server->issue_tokens(kDemoEmail);
    // Retries wait on a clock that jumps, so an unreachable service gives
    // up at once instead of after a minute.
    auto clock = std::make_shared<ManualClock>(ManualClock::Mode::AutoAdvance);
    auto client = ApiClient::create(runtime->handle(), server->api_url(),
                                    std::make_shared<testing::MemorySession>(
                                        SessionAccount{"demo", kDemoEmail}, tokens.access_token),
                                    {clock, clock, std::make_shared<SystemRandom>()});

    // No provider start runs here to create the folder, so the fixture does it.
    std::filesystem::create_directories(sync_folder);
    auto opened = StateStore::open(temp.path() / "sync.db");
    ASSERT_TRUE(opened.ok() && opened->migrate().ok());
    store.emplace(std::move(opened).value());
    auto callbacks = std::make_shared<SyncRootCallbacks>(
        sync_folder, *store, make_api_remote_files(client, runtime->handle()));
    // The raise_ calls in the tests reach the callbacks only after this connection.
    ASSERT_TRUE(cloud_files.connect_sync_root(sync_folder, callbacks, {}).ok());
  }

  // The id travels as raw bytes in the file identity. Folder listings and the deletion leave it
  // empty and the size at 0.
  platform::CloudFileRequest request(const std::filesystem::path& path, const std::string& id = {},
                                     std::int64_t size = 0) {
    return {path, std::vector<std::uint8_t>(id.begin(), id.end()), size};
  }

  std::unique_ptr<DevServer> server;
  std::optional<Runtime> runtime;
  testing::TempFolder temp;
  std::filesystem::path sync_folder = temp.path() / "Vellumox";
  std::optional<StateStore> store;
  platform::sim::SimCloudFiles cloud_files;
  testing::LogCapture logs;
};

TEST_F(ServiceCallbacksTest, ARemoteFileIsListedHydratedAndDeletedThroughTheService) {
  // The file exists only on the service; neither it nor its "docs" folder is on the local disk.
  const auto contents = testing::patterned(150000);
  const auto id = server->put_file(kDemoEmail, "docs/report.bin", contents);
  const auto file = sync_folder / "docs" / "report.bin";

  auto listing = cloud_files.raise_fetch_placeholders(request(sync_folder / "docs"));
  ASSERT_EQ(listing->operations().size(), 1u);
  const auto& created = listing->operations()[0].placeholders;
  ASSERT_EQ(created.size(), 1u) << logs.dump();
  EXPECT_EQ(created[0].name, "report.bin");
  // The placeholder carries the remote id as its identity, the same id the hydration request below
  // hands back.
  EXPECT_EQ(std::string(created[0].file_identity.begin(), created[0].file_identity.end()), id);
  EXPECT_EQ(created[0].file_size, 150000);

  SyncStateRecord record;
  record.relative_path = "docs/report.bin";
  record.remote_id = id;
  // Starts as RemoteNewer so that the change to Synced after the hydration can be seen.
  record.status = SyncStatus::RemoteNewer;
  ASSERT_TRUE(store->upsert(record).ok());
  auto hydration = cloud_files.raise_fetch_data(request(file, id, 150000), {0, 150000});
  EXPECT_EQ(hydration->transferred_bytes(), contents) << logs.dump();
  // Transferring the 150000 bytes brings two accepted progress reports.
  EXPECT_EQ(hydration->accepted(SimOperation::Kind::ReportProgress).size(), 2u);
  // The first dereference opens the result of the query, the second the optional record in it.
  EXPECT_EQ((*store->get_by_path("docs/report.bin"))->status, SyncStatus::Synced);

  // The request has no identity; the remote id is in the record stored above. Both the file on the
  // service and that record must be gone afterwards.
  cloud_files.raise_delete(request(file), {});
  EXPECT_TRUE(server->list_files(kDemoEmail).empty());
  EXPECT_FALSE(store->get_by_path("docs/report.bin")->has_value());
}

TEST_F(ServiceCallbacksTest, ServiceFaultsBecomeNetworkUnavailable) {
  const auto id = server->put_file(kDemoEmail, "a.bin", testing::patterned(100000));
  struct Case {
    testing::FaultRule rule;
    std::string message_start;
  };
  // One fault for each stage of a download: the request for the URL is refused, the storage
  // refuses the file, and the body breaks off after 70000 of its 100000 bytes.
  const std::vector<Case> cases = {
      {get_fault("/api/v1/sync/download/", 404), "fetch_data: failed to get download URL: "},
      {get_fault(testing::kStoragePathPrefix, 403), "fetch_data: download stream failed: "},
      {get_fault(testing::kStoragePathPrefix, 0, 70000),
       "fetch_data: reading response bytes failed: "},
  };
  for (const auto& c : cases) {
    // Clears the rule of the case before, so that only one fault is in force at a time.
    server->clear_faults();
    server->add_fault(c.rule);
    auto ticket =
        cloud_files.raise_fetch_data(request(sync_folder / "a.bin", id, 100000), {0, 100000});
    // The last operation decides: in the case of the cut body, data may have been transferred
    // before the failure.
    EXPECT_EQ(ticket->operations().back().status, platform::kCloudStatusNetworkUnavailable)
        << c.message_start;
    bool logged = false;
    for (const auto& line : logs.lines()) {
      // Only the start of the message is compared, since what follows is the detail of the
      // underlying error. The log grows over the cases, but their starts differ, so an earlier
      // case cannot satisfy a later one.
      logged |= line.find("ERROR " + std::string(log::kProviderFilter) + ": " + c.message_start) !=
                std::string::npos;
    }
    EXPECT_TRUE(logged) << c.message_start << "\n" << logs.dump();
  }
}

TEST_F(ServiceCallbacksTest, AnUnreachableServiceLeavesTheListingLocal) {
  server->put_file(kDemoEmail, "a.txt", "a");
  // Stopped only now, because the fixture needed a running server for the token. The file put
  // there before shows that the empty listing comes from the lost connection and not from an empty
  // account.
  server->stop();

  auto listing = cloud_files.raise_fetch_placeholders(request(sync_folder));

  ASSERT_EQ(listing->operations().size(), 1u);
  EXPECT_TRUE(listing->operations()[0].placeholders.empty());
  // Status 0 is success: the listing completes without remote entries instead of failing, and the
  // loss shows only as a warning in the log.
  EXPECT_EQ(listing->operations()[0].status, 0u);
  bool warned = false;
  for (const auto& line : logs.lines()) {
    warned |= line.find("WARN " + std::string(log::kProviderFilter) +
                        ": fetch_placeholders: API offline, showing local files only: ") !=
              std::string::npos;
  }
  EXPECT_TRUE(warned) << logs.dump();
}

}  // namespace
}  // namespace vx::cloud_provider
