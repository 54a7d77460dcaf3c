// The provider's callbacks behind the Cloud Filter connection, with the
// platform played by a fake function table that raises each callback on a
// thread of its own and checks every answer as the platform would.
#include "platform/cloud_filter/cloud_filter_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "cloud_provider/fake_remote_files.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "db/state_store.h"
#include "platform/cloud_filter/cloud_filter_text.h"
#include "platform/sim/fake_cloud_filter.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::cloud_provider {
namespace {

using namespace platform::cf;
using platform::sim::FakeCallback;
using platform::sim::FakeCloudFilter;
using platform::sim::FakeOperation;

// Stands in for the platform's message lookup, so expected error texts are the same on every
// machine.
std::string describe(std::uint32_t code) {
  return "error " + std::to_string(code);
}

// Registers the sync folder directly through the fake's table but leaves connecting to each test,
// since some need a handler of their own or a refusal.
class CloudFilterConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sync_folder);
    auto opened = StateStore::open(temp.path() / "sync.db");
    ASSERT_TRUE(opened.ok());
    store.emplace(std::move(opened).value());
    ASSERT_TRUE(store->migrate().ok());
    // Registered as the provider's start would.
    const CfString path = path_to_platform(sync_folder);
    // registration keeps only a raw pointer into this string, so it has to live until the register
    // call returns.
    const CfString name = utf16_from_utf8("Vellumox");
    CF_SYNC_REGISTRATION registration{};
    registration.StructSize = sizeof registration;
    registration.ProviderName = name.c_str();
    CF_SYNC_POLICIES policies{};
    policies.StructSize = sizeof policies;
    ASSERT_EQ(fake.table().CfRegisterSyncRoot(path.c_str(), &registration, &policies, 0), 0);
  }

  Result<platform::ConnectionKey, platform::OsError> connect(
      std::shared_ptr<platform::CloudFilesHandler> handler) {
    return connection->connect_sync_root(
        sync_folder, std::move(handler),
        {.require_process_info = true, .require_full_file_path = true});
  }

  std::shared_ptr<SyncRootCallbacks> callbacks() {
    return std::make_shared<SyncRootCallbacks>(sync_folder, *store, remote);
  }

  // Picks by type because the fake records the operations of all callbacks in one list; the order
  // within a type is kept.
  std::vector<FakeOperation> operations_of(CF_OPERATION_TYPE type) {
    std::vector<FakeOperation> found;
    for (const auto& op : fake.operations()) {
      if (op.type == type) {
        found.push_back(op);
      }
    }
    return found;
  }

  testing::TempFolder temp;
  std::filesystem::path sync_folder = temp.path() / "Vellumox";
  std::optional<StateStore> store;
  std::shared_ptr<testing::FakeRemoteFiles> remote = std::make_shared<testing::FakeRemoteFiles>();
  testing::LogCapture logs;
  FakeCloudFilter fake;
  // Built from the fake's table, so it must be declared after the fake; that also destroys the
  // connection first.
  std::shared_ptr<platform::CloudFiles> connection =
      make_cloud_filter_connection(fake.table(), describe);
};

TEST_F(CloudFilterConnectionTest, ConnectsWithEveryCallbackAndReleasesTheHandlerOnDisconnect) {
  auto handler = callbacks();
  auto key = connect(handler);
  ASSERT_TRUE(key.ok()) << key.error().display();

  EXPECT_TRUE(fake.connected());
  EXPECT_EQ(fake.connected_root(), sync_folder);
  // The two options set in connect() are separate bits, 2 for process info and 4 for full paths,
  // which together give 6.
  EXPECT_EQ(fake.connect_flags(), 6u);
  const std::vector<CF_CALLBACK_TYPE> in_order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(fake.registered_callbacks(), in_order);
  // More than one owner means the connection holds the handler too. The count must drop back to 1
  // after the disconnect, or callbacks would keep their objects alive past it.
  EXPECT_GT(handler.use_count(), 1);

  ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
  EXPECT_FALSE(fake.connected());
  EXPECT_EQ(handler.use_count(), 1);
  // A key that is no longer connected is refused.
  EXPECT_FALSE(connection->disconnect_sync_root(*key).ok());
}

TEST_F(CloudFilterConnectionTest, APlatformRefusalIsTheConnectError) {
  fake.fail("CfConnectSyncRoot", FakeCloudFilter::kRefused);

  auto key = connect(callbacks());

  ASSERT_FALSE(key.ok());
  // The platform's code is passed on unchanged; the message names the failed call and has
  // describe's text, where 0x80004005 reads 2147500037 in decimal.
  EXPECT_EQ(key.error().code, 0x80004005u);
  EXPECT_EQ(key.error().message, "CfConnectSyncRoot: error 2147500037");
}

TEST_F(CloudFilterConnectionTest, FetchDataTransfersIn64KiBPiecesWithProgress) {
  // The letters repeat every 26 bytes and 65536 leaves a remainder of 16, so the four pieces start
  // with a, q, g and w. A swapped or repeated piece therefore shows up in the comparison of
  // contents.
  std::string contents(200000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) {
    contents[i] = static_cast<char>('a' + i % 26);
  }
  testing::write_file(sync_folder / "big.bin", contents);
  auto key = connect(callbacks());
  ASSERT_TRUE(key.ok());

  ASSERT_TRUE(fake.fire(CF_CALLBACK_TYPE_FETCH_DATA,
                        {.path = sync_folder / "big.bin", .file_size = 200000, .length = 200000}));
  // fire only starts the callback on another thread; the operations are complete only once the
  // fake is idle.
  fake.wait_idle();

  const auto transfers = operations_of(CF_OPERATION_TYPE_TRANSFER_DATA);
  ASSERT_EQ(transfers.size(), 4u);
  std::string received;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    EXPECT_EQ(transfers[i].result, 0) << i;  // the fake checked sizes, keys and alignment
    EXPECT_EQ(transfers[i].status, 0u);
    EXPECT_EQ(transfers[i].offset, static_cast<std::int64_t>(i) * 65536);
    received += transfers[i].data;
  }
  // Three full pieces make 196608 bytes, so the fourth carries the remaining 3392.
  EXPECT_EQ(transfers.back().length, 200000 - 3 * 65536);
  EXPECT_EQ(received, contents);
  // The fake gives the two keys different values, so a connection that mixed them up or sent one
  // twice would fail here.
  EXPECT_EQ(transfers[0].request_key, transfers[0].transfer_key + 0x100000);

  const auto progress = fake.progress();
  // Progress is reported after each piece but the last: 65536, 131072 and 196608 of 200000.
  ASSERT_EQ(progress.size(), 3u);
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].transfer_key, transfers[0].transfer_key);
    EXPECT_EQ(progress[i].total, 200000);
    EXPECT_EQ(progress[i].completed, static_cast<std::int64_t>(i + 1) * 65536);
  }
  ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
}

TEST_F(CloudFilterConnectionTest, AFetchThatCannotBeServedIsRefusedWithItsStatus) {
  auto key = connect(callbacks());
  ASSERT_TRUE(key.ok());

  // A converted file (no identity) whose contents are gone.
  ASSERT_TRUE(fake.fire(CF_CALLBACK_TYPE_FETCH_DATA,
                        {.path = sync_folder / "gone.txt", .file_size = 10000, .length = 10000}));
  fake.wait_idle();

  const auto transfers = operations_of(CF_OPERATION_TYPE_TRANSFER_DATA);
  ASSERT_EQ(transfers.size(), 1u);
  // status is the provider's answer to the request, while result is what the fake returned for the
  // call. A refusal is thus a failing status in a call that itself succeeds, and it covers the
  // whole 10000 bytes asked for.
  EXPECT_EQ(transfers[0].status, 0xC000CF0Bu);
  EXPECT_EQ(transfers[0].result, 0);
  EXPECT_EQ(transfers[0].length, 10000);
  ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
}

TEST_F(CloudFilterConnectionTest, FetchPlaceholdersCreatesTheListedDirectorysRemoteFiles) {
  // Only the first two files lie directly in the listed folder. The third belongs to sub, so it
  // must not appear in this answer.
  remote->delta.changed = {{"id-1", "report.pdf", 123456, "application/pdf", {}, "t"},
                           {"id-2", "\u00e9t\u00e9.txt", 5, "text/plain", {}, "t"},
                           {"id-3", "sub/elsewhere.txt", 7, "text/plain", {}, "t"}};
  auto key = connect(callbacks());
  ASSERT_TRUE(key.ok());

  ASSERT_TRUE(fake.fire(CF_CALLBACK_TYPE_FETCH_PLACEHOLDERS, {.path = sync_folder}));
  fake.wait_idle();

  const auto transfers = operations_of(CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS);
  ASSERT_EQ(transfers.size(), 1u);
  const auto& op = transfers[0];
  EXPECT_EQ(op.result, 0);
  EXPECT_EQ(op.status, 0u);
  EXPECT_EQ(op.flags, 0x2u);
  EXPECT_EQ(op.total_count, 2);
  // Names go to the platform as UTF-16, and the accented one shows that the conversion keeps them
  // intact. Names, identities and sizes are parallel lists, so their order has to agree.
  EXPECT_EQ(op.names, (std::vector<std::string>{"report.pdf", "\u00e9t\u00e9.txt"}));
  EXPECT_EQ(op.identities, (std::vector<std::string>{"id-1", "id-2"}));
  EXPECT_EQ(op.sizes, (std::vector<std::int64_t>{123456, 5}));
  EXPECT_EQ(op.entry_flags, (std::vector<std::uint32_t>{0x6, 0x6}));
  EXPECT_TRUE(std::filesystem::exists(sync_folder / "report.pdf"));
  ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
}

TEST_F(CloudFilterConnectionTest, DeleteAndRenameAreApprovedAndReachTheStateRows) {
  SyncStateRecord row;
  row.relative_path = "a.txt";
  row.remote_id = "id-a";
  row.local_checksum = "abc";
  row.status = SyncStatus::Synced;
  ASSERT_TRUE(store->upsert(row).ok());
  // The same record is reused, so b.txt keeps the checksum and status set for a.txt.
  row.relative_path = "b.txt";
  row.remote_id = "id-b";
  ASSERT_TRUE(store->upsert(row).ok());
  auto key = connect(callbacks());
  ASSERT_TRUE(key.ok());

  ASSERT_TRUE(fake.fire(CF_CALLBACK_TYPE_NOTIFY_DELETE, {.path = sync_folder / "a.txt"}));
  ASSERT_TRUE(fake.fire(
      CF_CALLBACK_TYPE_NOTIFY_RENAME,
      {.path = sync_folder / "b.txt",
       .flags = CF_CALLBACK_RENAME_FLAG_SOURCE_IN_SCOPE | CF_CALLBACK_RENAME_FLAG_TARGET_IN_SCOPE,
       .target = sync_folder / "c.txt"}));
  fake.wait_idle();

  // The two callbacks run on threads of their own and may finish in either order, so each answer
  // is looked up by type and not by position.
  const auto deletes = operations_of(CF_OPERATION_TYPE_ACK_DELETE);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].status, 0u);
  EXPECT_EQ(deletes[0].result, 0);
  const auto renames = operations_of(CF_OPERATION_TYPE_ACK_RENAME);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].status, 0u);
  EXPECT_EQ(renames[0].result, 0);
  // The list holds the delete alone: the rename only moves the row from b.txt to c.txt and makes
  // no call to the remote.
  EXPECT_EQ(remote->calls, (std::vector<std::string>{"delete:id-a"}));
  // The star opens the Result; what is tested is the optional inside, which is empty when no row
  // has that path.
  EXPECT_FALSE(*store->get_by_path("a.txt"));
  EXPECT_FALSE(*store->get_by_path("b.txt"));
  EXPECT_TRUE(*store->get_by_path("c.txt"));
  ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
}

// Holds fetch_data until the test lets it go; otherwise does nothing.
class BlockingHandler final : public platform::CloudFilesHandler {
 public:
  // Serves one fetch per handler, because a promise can be set only once and a second call would
  // throw. The answer is given after the wait, and finished is set last, so a true finished means
  // that answered is already final.
  void fetch_data(const platform::CloudFileRequest& request, const platform::FetchDataParams&,
                  platform::CloudFileTicket& ticket) override {
    entered.set_value();
    release.get_future().wait();
    answered = ticket.transfer_data(0, request.file_size, {}, 0xC000CF11).ok();
    finished = true;
  }
  void validate_data(const platform::CloudFileRequest&, platform::CloudFileTicket&) override {}
  void cancel_fetch_data(const platform::CloudFileRequest&) override {}
  void fetch_placeholders(const platform::CloudFileRequest&, platform::CloudFileTicket&) override {}
  void cancel_fetch_placeholders(const platform::CloudFileRequest&) override {}
  void opened(const platform::CloudFileRequest&) override {}
  void closed(const platform::CloudFileRequest&) override {}
  void dehydrate(const platform::CloudFileRequest&, platform::CloudFileTicket&) override {}
  void dehydrated(const platform::CloudFileRequest&) override {}
  void remove(const platform::CloudFileRequest&, const platform::DeleteParams&,
              platform::CloudFileTicket&) override {}
  void deleted(const platform::CloudFileRequest&) override {}
  void rename(const platform::CloudFileRequest&, const platform::RenameParams&,
              platform::CloudFileTicket&) override {}
  void renamed(const platform::CloudFileRequest&) override {}

  std::promise<void> entered;
  std::promise<void> release;
  // Written on the callback's thread and read from the test's threads, hence atomic.
  std::atomic<bool> answered = false;
  std::atomic<bool> finished = false;
};

TEST_F(CloudFilterConnectionTest, DisconnectReturnsOnlyAfterTheCallbackInFlight) {
  auto handler = std::make_shared<BlockingHandler>();
  auto key = connect(handler);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(fake.fire(CF_CALLBACK_TYPE_FETCH_DATA,
                        {.path = sync_folder / "slow.bin", .file_size = 100, .length = 100}));
  // Without this wait the disconnect could start before the callback has been entered, and nothing
  // would be in flight.
  handler->entered.get_future().wait();

  std::atomic<bool> finished_before_return = false;
  // Disconnect blocks until the callback returns, and the callback waits for release, which this
  // thread sets below. Calling it here directly would hang the test.
  std::thread quitting([&] {
    // A failed ASSERT leaves only this lambda; finished_before_return then stays false and the
    // check below fails as well.
    ASSERT_TRUE(connection->disconnect_sync_root(*key).ok());
    finished_before_return = handler->finished.load();
  });
  handler->release.set_value();
  quitting.join();

  EXPECT_TRUE(finished_before_return);
  EXPECT_TRUE(handler->answered);  // its request was still open to its answer
  // With the root disconnected there is no callback left to raise, so fire reports false.
  EXPECT_FALSE(fake.fire(CF_CALLBACK_TYPE_FETCH_DATA, {.path = sync_folder / "slow.bin"}));
  EXPECT_EQ(handler.use_count(), 1);
}

}  // namespace
}  // namespace vx::cloud_provider
