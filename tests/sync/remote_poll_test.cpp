// The change feed against the devserver: classification, names the client
// refuses, trash, cursor and failures.
#include "sync/remote_poll.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypto/checksum.h"
#include "db/raw_db.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "sync/engine_harness.h"
#include "sync/settled_status.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::read_file;
using testing::write_file;

class RemotePoll : public ::testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<testing::EngineHarness>(*server_); }
  void poll() { harness_->run(poll_remote(harness_->engine())); }
  std::string cursor() { return harness_->store().get_cursor().value(); }

  // A file synced on both sides.
  SyncStateRecord synced_file(const std::string& key, const std::string& bytes) {
    write_file(harness_->file(key), bytes);
    auto row = testing::EngineHarness::synced_row(key);
    row.remote_id = server_->put_file(kDemoEmail, key, bytes);
    row.local_checksum = compute_checksum(harness_->file(key)).value();
    row.remote_checksum = row.local_checksum;
    row.local_size = static_cast<std::int64_t>(bytes.size());
    EXPECT_TRUE(harness_->store().upsert(row).ok());
    return row;
  }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::LogCapture logs_{log::kSync};
};

TEST_F(RemotePoll, NewRemoteFileBecomesRemoteOnlyWithoutDownload) {
  const auto id = server_->put_file(kDemoEmail, "Docs/new.txt", "remote bytes");

  poll();

  const auto row = harness_->row("Docs/new.txt");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->status, SyncStatus::RemoteOnly);
  EXPECT_EQ(row->remote_id, id);
  EXPECT_EQ(row->local_checksum, "");
  EXPECT_FALSE(row->is_hydrated);
  EXPECT_FALSE(std::filesystem::exists(harness_->file("Docs/new.txt")));
  EXPECT_NE(cursor(), "1970-01-01T00:00:00Z");
  EXPECT_TRUE(harness_->statuses().empty());
}

TEST_F(RemotePoll, ChangesMeetLocalState) {
  synced_file("unchanged-here.txt", "v1");
  synced_file("edited-here.txt", "v1");
  synced_file("in-conflict.txt", "v1");
  poll();  // moves the cursor past the setup
  for (const auto& [key, status] : {std::pair{"edited-here.txt", SyncStatus::LocalNewer},
                                    std::pair{"in-conflict.txt", SyncStatus::Conflict}}) {
    auto row = *harness_->row(key);
    row.status = status;
    row.local_checksum = "local-edit";
    ASSERT_TRUE(harness_->store().upsert(row).ok());
  }
  // Created here and never uploaded, under names that then appear remotely.
  for (const auto& [key, bytes] :
       {std::pair{"created-here.txt", "mine"}, std::pair{"same-both.txt", "same"}}) {
    write_file(harness_->file(key), bytes);
    SyncStateRecord row;
    row.relative_path = key;
    row.local_checksum = compute_checksum(harness_->file(key)).value();
    row.status = SyncStatus::LocalOnly;
    ASSERT_TRUE(harness_->store().upsert(row).ok());
  }

  for (const char* key :
       {"unchanged-here.txt", "edited-here.txt", "in-conflict.txt", "created-here.txt"}) {
    server_->put_file(kDemoEmail, key, "v2");
  }
  server_->put_file(kDemoEmail, "same-both.txt", "same");
  poll();

  EXPECT_EQ(harness_->row("unchanged-here.txt")->status, SyncStatus::RemoteNewer);
  EXPECT_EQ(harness_->row("edited-here.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("in-conflict.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("created-here.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("same-both.txt")->status, SyncStatus::Synced);
  EXPECT_EQ(read_file(harness_->file("created-here.txt")), "mine");
}

// A feed entry planted in the next answer of /sync/delta.
std::string feed_entry(const std::string& id, const std::string& json_name) {
  return R"({"id":")" + id + R"(","file_name":")" + json_name +
         R"(","file_size":1,"file_type":"text/plain","checksum":null,"updated_at":"t"})";
}

void plant_delta(testing::DevServer& server, const std::string& changed,
                 const std::string& deleted_ids, const std::string& cursor) {
  auto rule = testing::fault("GET", "/api/v1/sync/delta");
  rule.status = 200;
  rule.body = R"({"success":true,"data":{"changed":[)" + changed + R"(],"deleted_ids":[)" +
              deleted_ids + R"(],"cursor":")" + cursor + R"("}})";
  server.add_fault(rule);
}

TEST_F(RemotePoll, NamesThatCouldLeaveTheFolderNeverReachDiskOrRows) {
  std::vector<std::string> bad_names = {
      "",        "/etc/passwd", "../outside.txt",    "a/../../b",
      "./a.txt", "a\\b.txt",    ".vellumox-trash/x", "x.vellumox.tmp"};
#ifdef _WIN32
  bad_names.push_back("C:evil.txt");  // a plain name on Linux
#endif
  std::string changed;
  for (const auto& name : bad_names) {
    changed += R"({"id":"bad","file_name":")" +
               (name == "a\\b.txt" ? std::string("a\\\\b.txt") : name) +
               R"(","file_size":1,"file_type":"text/plain","checksum":null,"updated_at":"t"},)";
  }
  changed += R"({"id":"good","file_name":"ok.txt","file_size":1,"file_type":"text/plain",)"
             R"("checksum":null,"updated_at":"t"})";
  server_->add_fault([&] {
    auto rule = testing::fault("GET", "/api/v1/sync/delta");
    rule.status = 200;
    rule.body = R"({"success":true,"data":{"changed":[)" + changed +
                R"(],"deleted_ids":[],"cursor":"v1.77"}})";
    return rule;
  }());

  poll();

  EXPECT_EQ(cursor(), "v1.77");
  EXPECT_TRUE(harness_->row("ok.txt").has_value());
  const auto pending = harness_->store().get_pending().value();
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_EQ(logs_.count_level("WARN"), static_cast<int>(std::size(bad_names))) << logs_.dump();
}

// A remote file whose name cannot be held here has no row, yet the status
// line must not call the folder synced while it is missing; its deletion on
// the service ends the report.
TEST_F(RemotePoll, ARefusedRemoteNameIsCountedUntilDeletedOrRenamed) {
  plant_delta(*server_,
              feed_entry("refused1", "a\\\\b.txt") + "," + feed_entry("refused2", "..") + "," +
                  feed_entry("ours", "x.vellumox.tmp"),
              "", "v1.1");
  poll();
  EXPECT_EQ(cursor(), "v1.1");
  EXPECT_TRUE(harness_->store().get_all().value().empty());
  EXPECT_TRUE(logs_.has(
      "WARN", "ignoring remote file refused1 named \"a\\\\b.txt\": a backslash separator"))
      << logs_.dump();
  EXPECT_EQ(settled_status(harness_->engine()),
            EngineStatus::error("2 files could not be synced \u2014 see the log"));

  // One is deleted on the service, the other renamed to a name held here.
  plant_delta(*server_, feed_entry("refused2", "fine.txt"), R"("refused1")", "v1.2");
  poll();
  EXPECT_TRUE(harness_->row("fine.txt").has_value());
  EXPECT_EQ(harness_->store().count_failing().value(), 0);
}

TEST_F(RemotePoll, RemoteDeletesGoToTheTrash) {
  const auto first = synced_file("Docs/a.txt", "first version");
  server_->delete_file(kDemoEmail, *first.remote_id);
  poll();
  const auto second = synced_file("Docs/a.txt", "second version");
  server_->delete_file(kDemoEmail, *second.remote_id);

  poll();

  const auto trashed = harness_->folder() / ".vellumox-trash" / "Docs" / "a.txt";
  EXPECT_EQ(read_file(trashed), "second version");
  EXPECT_FALSE(std::filesystem::exists(harness_->file("Docs/a.txt")));
  EXPECT_FALSE(harness_->row("Docs/a.txt").has_value());
  EXPECT_EQ(logs_.count("INFO",
                        "moved to trash (remote deleted): Docs/a.txt -> "
                        ".vellumox-trash/Docs/a.txt"),
            2);
}

TEST_F(RemotePoll, WithoutCloudFilesNothingIsDeletedWithoutTheTrash) {
  // A row that says "never fetched" while a real file stands at its name:
  // only a Cloud Files placeholder may be deleted outright.
  auto row = synced_file("p.bin", "user's bytes");
  row.is_hydrated = false;
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  server_->delete_file(kDemoEmail, *row.remote_id);

  poll();

  EXPECT_FALSE(std::filesystem::exists(harness_->file("p.bin")));
  EXPECT_EQ(read_file(harness_->folder() / ".vellumox-trash" / "p.bin"), "user's bytes");
  EXPECT_FALSE(harness_->row("p.bin").has_value());
}

TEST_F(RemotePoll, TheCursorStaysWhileAnEntryCannotBeWritten) {
  const auto gone = synced_file("gone.txt", "v1");
  poll();  // moves the cursor past the setup
  const std::string before = cursor();
  server_->put_file(kDemoEmail, "blocked.txt", "remote");
  server_->put_file(kDemoEmail, "fine.txt", "remote");
  server_->delete_file(kDemoEmail, *gone.remote_id);
  {
    testing::RawDb raw(harness_->database());
    raw.exec(
        "CREATE TRIGGER block_insert BEFORE INSERT ON sync_state "
        "WHEN NEW.relative_path = 'blocked.txt' BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
        "CREATE TRIGGER block_delete BEFORE DELETE ON sync_state "
        "WHEN OLD.relative_path = 'gone.txt' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }

  poll();

  EXPECT_EQ(cursor(), before);
  EXPECT_TRUE(harness_->row("fine.txt").has_value());
  EXPECT_FALSE(harness_->row("blocked.txt").has_value());
  EXPECT_NE(logs_.dump().find("WARN vellumox_sync::sync: cannot record remote change of "
                              "blocked.txt: "),
            std::string::npos)
      << logs_.dump();

  testing::RawDb(harness_->database())
      .exec("DROP TRIGGER block_insert; DROP TRIGGER block_delete;");
  poll();

  EXPECT_NE(cursor(), before);
  EXPECT_EQ(harness_->row("blocked.txt")->status, SyncStatus::RemoteOnly);
  EXPECT_FALSE(harness_->row("gone.txt").has_value());
}

TEST_F(RemotePoll, FailingFeedReportsOfflineAndKeepsTheCursor) {
  server_->add_fault([&] {
    auto rule = testing::fault("GET", "/api/v1/sync/delta");
    rule.status = 400;
    rule.body = "bad";
    return rule;
  }());
  poll();
  EXPECT_EQ(cursor(), "1970-01-01T00:00:00Z");
  EXPECT_EQ(harness_->status_texts(), std::vector<std::string>{"Offline"});
}

TEST_F(RemotePoll, FeedFailingAfterRefreshAsksForLogin) {
  server_->expire_tokens(kDemoEmail);
  server_->add_fault([&] {
    auto rule = testing::fault("GET", "/api/v1/sync/delta");
    rule.times = 2;
    rule.status = 401;
    rule.body = "{}";
    return rule;
  }());
  poll();
  EXPECT_EQ(cursor(), "1970-01-01T00:00:00Z");
  EXPECT_EQ(harness_->status_texts(), std::vector<std::string>{"LoginRequired"});
  EXPECT_EQ(logs_.count("WARN",
                        "delta failed after token refresh: Authentication expired \u2014 "
                        "re-login required"),
            1)
      << logs_.dump();
}

TEST(RemotePollCloudFilter, RemoteDeleteOfUnfetchedPlaceholderDeletesIt) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  write_file(harness.file("p.bin"), "");
  auto row = testing::EngineHarness::synced_row("p.bin");
  row.remote_id = server->put_file(kDemoEmail, "p.bin", "remote bytes");
  row.is_hydrated = false;
  ASSERT_TRUE(harness.store().upsert(row).ok());
  server->delete_file(kDemoEmail, *row.remote_id);

  harness.run(poll_remote(harness.engine()));

  EXPECT_FALSE(std::filesystem::exists(harness.file("p.bin")));
  EXPECT_FALSE(std::filesystem::exists(harness.folder() / ".vellumox-trash"));
  EXPECT_FALSE(harness.row("p.bin").has_value());
}

TEST(RemotePollCloudFilter, NewFileBecomesASyncedPlaceholderRow) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  server->put_file(kDemoEmail, "big.bin", std::string(3000, 'b'));

  harness.run(poll_remote(harness.engine()));

  const auto row = harness.row("big.bin");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->status, SyncStatus::Synced);
  EXPECT_FALSE(row->is_hydrated);
  EXPECT_EQ(row->local_size, 3000);
  EXPECT_FALSE(std::filesystem::exists(harness.file("big.bin")));
}

}  // namespace
}  // namespace vx
