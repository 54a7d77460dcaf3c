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
#include "sync/full_sync.h"
#include "sync/settled_status.h"
#include "sync/upload.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::read_file;
using testing::write_file;

// Each test gets its own server and its own engine. A test arranges files and rows, changes the
// service, calls poll() and then looks at rows, disk, log and cursor.
class RemotePoll : public ::testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<testing::EngineHarness>(*server_); }
  // Reads the feed once. It does not upload or download; tests that need the transfers run
  // process_pending afterwards.
  void poll() { harness_->run(poll_remote(harness_->engine())); }
  std::string cursor() { return harness_->store().get_cursor().value(); }
  // The trash folder's files by relative key, with their bytes.
  std::map<std::string, std::string> trash() {
    std::map<std::string, std::string> tree;
    const auto trash = harness_->folder() / ".vellumox-trash";
    // The iterator throws if the trash folder does not exist, so this is for tests in which
    // something was trashed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(trash)) {
      if (entry.is_regular_file()) {
        tree[entry.path().lexically_relative(trash).generic_string()] = read_file(entry.path());
      }
    }
    return tree;
  }

  // A file synced on both sides.
  SyncStateRecord synced_file(const std::string& key, const std::string& bytes) {
    write_file(harness_->file(key), bytes);
    auto row = testing::EngineHarness::synced_row(key);
    row.remote_id = server_->put_file(kDemoEmail, key, bytes);
    row.local_checksum = compute_checksum(harness_->file(key)).value();
    // Equal checksums are what say that this device has no unsent edit.
    row.remote_checksum = row.local_checksum;
    row.local_size = static_cast<std::int64_t>(bytes.size());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a row.
    EXPECT_TRUE(harness_->store().upsert(row).ok());
    return row;
  }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  // Declared after the server it uses, so it is destroyed before it.
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::LogCapture logs_{log::kSync};
};

// Without the Cloud Files provider, the poll only records that the file exists; fetching it is
// left to a later pass.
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
  // The cursor of a fresh database is this epoch value, so any other value shows that the poll
  // stored the one it was given.
  EXPECT_NE(cursor(), "1970-01-01T00:00:00Z");
  // A poll that succeeds reports no status of its own.
  EXPECT_TRUE(harness_->statuses().empty());
}

// One poll meets every kind of local row: untouched, edited, already in conflict, and created here
// under a name that also appears remotely. Only the untouched one may simply become RemoteNewer.
TEST_F(RemotePoll, ChangesMeetLocalState) {
  synced_file("unchanged-here.txt", "v1");
  synced_file("edited-here.txt", "v1");
  synced_file("in-conflict.txt", "v1");
  poll();  // moves the cursor past the setup
  for (const auto& [key, status] : {std::pair{"edited-here.txt", SyncStatus::LocalNewer},
                                    std::pair{"in-conflict.txt", SyncStatus::Conflict}}) {
    auto row = *harness_->row(key);
    row.status = status;
    // Not a real checksum; it only has to differ from those of "v1" and "v2".
    row.local_checksum = "local-edit";
    ASSERT_TRUE(harness_->store().upsert(row).ok());
  }
  // Created here and never uploaded, under names that then appear remotely.
  for (const auto& [key, bytes] :
       {std::pair{"created-here.txt", "mine"}, std::pair{"same-both.txt", "same"}}) {
    write_file(harness_->file(key), bytes);
    // The row has no remote id, which is how a file that was never uploaded looks.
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
  // The same bytes were created on both sides independently. The checksums match, so this ends as
  // synced and not as a conflict.
  server_->put_file(kDemoEmail, "same-both.txt", "same");
  poll();

  EXPECT_EQ(harness_->row("unchanged-here.txt")->status, SyncStatus::RemoteNewer);
  EXPECT_EQ(harness_->row("edited-here.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("in-conflict.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("created-here.txt")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->row("same-both.txt")->status, SyncStatus::Synced);
  // The poll only marks the conflict; the user's bytes stay in place.
  EXPECT_EQ(read_file(harness_->file("created-here.txt")), "mine");
}

// A feed entry planted in the next answer of /sync/delta.
std::string feed_entry(const std::string& id, const std::string& json_name) {
  return R"({"id":")" + id + R"(","file_name":")" + json_name +
         R"(","file_size":1,"file_type":"text/plain","checksum":null,"updated_at":"t"})";
}

// Replaces the service's answer with one made by hand, since it must carry names and cursors of
// the test's choosing. `changed` is a comma-separated list of feed entries and `deleted_ids` one
// of quoted ids; either may be empty.
void plant_delta(testing::DevServer& server, const std::string& changed,
                 const std::string& deleted_ids, const std::string& cursor) {
  auto rule = testing::fault("GET", "/api/v1/sync/delta");
  rule.status = 200;
  rule.body = R"({"success":true,"data":{"changed":[)" + changed + R"(],"deleted_ids":[)" +
              deleted_ids + R"(],"cursor":")" + cursor + R"("}})";
  server.add_fault(rule);
}

// The refused names come first and one good name last, so the test also shows that a refusal does
// not stop the rest of the feed.
TEST_F(RemotePoll, NamesThatCouldLeaveTheFolderNeverReachDiskOrRows) {
  std::vector<std::string> bad_names = {
      "",        "/etc/passwd", "../outside.txt",    "a/../../b",
      "./a.txt", "a\\b.txt",    ".vellumox-trash/x", "x.vellumox.tmp"};
#ifdef _WIN32
  bad_names.push_back("C:evil.txt");  // a plain name on Linux
#endif
  std::string changed;
  // Each refused entry ends in a comma and the good one closes the list. The one name with a
  // backslash is doubled for JSON.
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

  // Refused names do not hold the cursor back; otherwise the same entries would come again with
  // every poll.
  EXPECT_EQ(cursor(), "v1.77");
  EXPECT_TRUE(harness_->row("ok.txt").has_value());
  const auto pending = harness_->store().get_pending().value();
  // The single pending row is ok.txt, so no refused name left a row behind.
  EXPECT_EQ(pending.size(), 1u);
  // One warning for each refused name, and none for the good one.
  EXPECT_EQ(logs_.count_level("WARN"), static_cast<int>(std::size(bad_names))) << logs_.dump();
}

// A remote file whose name cannot be held here has no row, yet the status
// line must not call the folder synced while it is missing; its deletion on
// the service ends the report.
TEST_F(RemotePoll, ARefusedRemoteNameIsCountedUntilDeletedOrRenamed) {
  // Three names are refused but only two are counted: the backslash and ".." are files the user is
  // missing here, while "x.vellumox.tmp" has the form of the client's own temporary files and is
  // left out.
  plant_delta(*server_,
              feed_entry("refused1", "a\\\\b.txt") + "," + feed_entry("refused2", "..") + "," +
                  feed_entry("ours", "x.vellumox.tmp"),
              "", "v1.1");
  poll();
  EXPECT_EQ(cursor(), "v1.1");
  // The refused files are remembered outside the rows, so nothing tries to transfer them.
  EXPECT_TRUE(harness_->store().get_all().value().empty());
  EXPECT_TRUE(logs_.has(
      "WARN", "ignoring remote file refused1 named \"a\\\\b.txt\": a backslash separator"))
      << logs_.dump();
  EXPECT_EQ(
      settled_status(harness_->engine()),
      EngineStatus::error("2 files could not be synced \u2014 name not allowed on this system"));

  // One is deleted on the service, the other renamed to a name held here.
  plant_delta(*server_, feed_entry("refused2", "fine.txt"), R"("refused1")", "v1.2");
  poll();
  EXPECT_TRUE(harness_->row("fine.txt").has_value());
  EXPECT_EQ(harness_->store().count_failing().value(), 0);
}

// The same key is deleted remotely twice with different contents. The trash keeps both, the second
// as "a (2).txt", since replacing the first would lose it for good.
TEST_F(RemotePoll, RemoteDeletesGoToTheTrashWithoutReplacingAnEarlierCopy) {
  const auto first = synced_file("Docs/a.txt", "first version");
  server_->delete_file(kDemoEmail, *first.remote_id);
  poll();
  const auto second = synced_file("Docs/a.txt", "second version");
  server_->delete_file(kDemoEmail, *second.remote_id);

  poll();

  const auto trash = harness_->folder() / ".vellumox-trash" / "Docs";
  EXPECT_EQ(read_file(trash / "a.txt"), "first version");
  EXPECT_EQ(read_file(trash / "a (2).txt"), "second version");
  EXPECT_FALSE(std::filesystem::exists(harness_->file("Docs/a.txt")));
  EXPECT_FALSE(harness_->row("Docs/a.txt").has_value());
  EXPECT_TRUE(logs_.has("INFO",
                        "moved to trash (remote deleted): Docs/a.txt -> "
                        ".vellumox-trash/Docs/a.txt"));
  // The log names the place actually used, so the second copy can be found.
  EXPECT_TRUE(logs_.has("INFO",
                        "moved to trash (remote deleted): Docs/a.txt -> "
                        ".vellumox-trash/Docs/a (2).txt"));
}

// A deletion made elsewhere never takes an edit this device has not sent:
// the edit stays, loses the deleted file's id and goes up as a new file.
TEST_F(RemotePoll, AnUnsentEditWinsOverARemoteDeletion) {
  // Three files start out the same, and the deletion finds each in a different state: an edit the
  // row knows of, an edit only the disk shows, and no edit at all.
  const auto recorded = synced_file("recorded.txt", "v1");
  const auto unnoticed = synced_file("Docs/unnoticed.txt", "v1");
  const auto touched = synced_file("Docs/touched.txt", "v1");
  poll();  // moves the cursor past the setup
  // An edit the watcher recorded, one it has not seen yet, and a save that
  // changed nothing but the file's time.
  write_file(harness_->file("recorded.txt"), "v2 recorded");
  // Only this row is brought up to date. The row of Docs/unnoticed.txt still says synced with the
  // checksum of "v1", so trusting rows alone would throw that edit away.
  auto local_newer = recorded;
  local_newer.status = SyncStatus::LocalNewer;
  local_newer.local_checksum = compute_checksum(harness_->file("recorded.txt")).value();
  ASSERT_TRUE(harness_->store().upsert(local_newer).ok());
  write_file(harness_->file("Docs/unnoticed.txt"), "v2 not yet noticed");
  // The new time makes the file look changed, but its bytes still have the recorded checksum. It
  // therefore counts as unedited and follows the deletion.
  testing::set_mtime(harness_->file("Docs/touched.txt"), 1500000000);
  for (const auto& row : {recorded, unnoticed, touched}) {
    server_->delete_file(kDemoEmail, *row.remote_id);
  }

  poll();

  for (const char* key : {"recorded.txt", "Docs/unnoticed.txt"}) {
    SCOPED_TRACE(key);
    const auto row = harness_->row(key);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->status, SyncStatus::LocalOnly);
    EXPECT_FALSE(row->remote_id.has_value());
    // The row takes the checksum of the bytes on disk, also for the edit that was not yet noticed.
    EXPECT_EQ(row->local_checksum, compute_checksum(harness_->file(key)).value());
    EXPECT_TRUE(logs_.has("INFO", std::string("kept local edit (remote deleted): ") + key));
    EXPECT_TRUE(logs_.has("INFO", std::string("notice: Edit Kept \u2014 Kept your edit of ") + key +
                                      ", deleted elsewhere"));
  }
  EXPECT_FALSE(std::filesystem::exists(harness_->file("Docs/touched.txt")));
  // Only the file without an edit reaches the trash.
  EXPECT_EQ(trash(), (std::map<std::string, std::string>{{"Docs/touched.txt", "v1"}}));

  // With the old id gone, both edits go up as new files; an upload to the deleted id would have no
  // file to update.
  harness_->run(process_pending(harness_->engine()));

  EXPECT_EQ(harness_->remote_tree(),
            (std::map<std::string, std::string>{{"Docs/unnoticed.txt", "v2 not yet noticed"},
                                                {"recorded.txt", "v2 recorded"}}));
}

// "Gone" and "Gone/deep" held nothing but deleted files and disappear. "Stays" still has a file
// without a row, and "Stays/empty" was empty before, so no deletion emptied it.
TEST_F(RemotePoll, FoldersEmptiedByRemoteDeletesGoAndOthersStay) {
  std::vector<SyncStateRecord> rows = {synced_file("Gone/deep/x.txt", "x"),
                                       synced_file("Gone/y.txt", "y"),
                                       synced_file("Stays/z.txt", "z")};
  write_file(harness_->file("Stays/mine.txt"), "not synced yet");
  std::filesystem::create_directories(harness_->file("Stays/empty"));
  // Moves the cursor past the setup, so that the next poll brings only the deletions.
  poll();
  for (const auto& row : rows) {
    server_->delete_file(kDemoEmail, *row.remote_id);
  }

  poll();

  EXPECT_FALSE(std::filesystem::exists(harness_->file("Gone")));
  EXPECT_TRUE(std::filesystem::is_directory(harness_->file("Stays/empty")));
  // tree_of leaves the trash out, which is why the trash is checked separately.
  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"Stays/mine.txt", "not synced yet"}}));
  EXPECT_EQ(trash(), (std::map<std::string, std::string>{
                         {"Gone/deep/x.txt", "x"}, {"Gone/y.txt", "y"}, {"Stays/z.txt", "z"}}));
}

// The feed reports this device's own upload after it: a local edit made
// since is still the newer version.
TEST_F(RemotePoll, TheEchoOfOurOwnUploadIsNoRemoteEdit) {
  write_file(harness_->file("a.txt"), "v1");
  SyncStateRecord row;
  row.relative_path = "a.txt";
  row.local_checksum = compute_checksum(harness_->file("a.txt")).value();
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  // A real upload, so the row records "v1" as the version the service holds. That record is what
  // lets the poll recognise the echo.
  harness_->run(upload_file(harness_->engine(), row));
  const auto uploaded = harness_->row("a.txt").value();
  ASSERT_EQ(uploaded.status, SyncStatus::Synced);
  write_file(harness_->file("a.txt"), "v2, not sent yet");
  // Built from the uploaded row, so it keeps the remote id and remote checksum while the local
  // checksum moves on to "v2, not sent yet".
  auto edited = uploaded;
  edited.status = SyncStatus::LocalNewer;
  edited.local_checksum = compute_checksum(harness_->file("a.txt")).value();
  ASSERT_TRUE(harness_->store().upsert(edited).ok());

  poll();

  // The whole row must be unchanged: the feed announces "v1", which differs from the local bytes
  // but is no news.
  EXPECT_EQ(harness_->row("a.txt"), edited);
}

// A remote rename arrives as a known id under another name. After the poll that id must stand on
// exactly one row, or two local files would claim the same remote one.
class RemoteRename : public RemotePoll {
 protected:
  // The rows holding `id`, by key.
  std::vector<std::string> keys_with_id(const std::string& id) {
    std::vector<std::string> keys;
    const auto rows = harness_->store().get_all().value();
    for (const auto& row : rows) {
      if (row.remote_id == id) {
        keys.push_back(row.relative_path);
      }
    }
    return keys;
  }
};

// The bytes here are those the service holds, so the local file is moved instead of being fetched
// again. The folders "Old/Deep" and "Old", empty after the move, go too.
TEST_F(RemoteRename, AnUnchangedFileMovesAndKeepsOneRow) {
  const auto old = synced_file("Old/Deep/a.txt", "bytes");
  poll();
  server_->rename_file(kDemoEmail, *old.remote_id, "New/b.txt");

  poll();

  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"New/b.txt", "bytes"}}));
  EXPECT_FALSE(std::filesystem::exists(harness_->file("Old")));
  EXPECT_EQ(keys_with_id(*old.remote_id), std::vector<std::string>{"New/b.txt"});
  EXPECT_EQ(harness_->row("New/b.txt")->status, SyncStatus::Synced);
  EXPECT_FALSE(harness_->row("Old/Deep/a.txt").has_value());
  EXPECT_TRUE(logs_.has("INFO", "moved (renamed remotely): Old/Deep/a.txt -> New/b.txt"));
}

// Two renames that cannot be done by moving the file: c.txt has an edit that is not on the
// service, and the new name of e.txt is already taken by a local file. In both cases the old name
// stays.
TEST_F(RemoteRename, AnEditedFileStaysAsANewFileAndTheRenamedOneArrives) {
  const auto edited = synced_file("c.txt", "v1");
  const auto blocked = synced_file("e.txt", "e");
  poll();
  // No row is updated for these two writes, so the poll has to find them on disk.
  write_file(harness_->file("c.txt"), "v2, edited here");
  write_file(harness_->file("f.txt"), "a file of the new name, made here");
  server_->rename_file(kDemoEmail, *edited.remote_id, "d.txt");
  server_->rename_file(kDemoEmail, *blocked.remote_id, "f.txt");

  poll();

  // The ids have moved to the new names. The old names keep their files but become LocalOnly, and
  // so count as new files.
  EXPECT_EQ(keys_with_id(*edited.remote_id), std::vector<std::string>{"d.txt"});
  EXPECT_EQ(keys_with_id(*blocked.remote_id), std::vector<std::string>{"f.txt"});
  for (const char* key : {"c.txt", "e.txt"}) {
    EXPECT_EQ(harness_->row(key)->status, SyncStatus::LocalOnly) << key;
  }
  // This pass uploads c.txt and e.txt as new files and fetches d.txt and f.txt. The local f.txt is
  // set aside under a conflict name, so the fetched one does not overwrite it.
  harness_->run(process_pending(harness_->engine()));

  // The copy's name holds the time of the test clock, which is fixed and so can be predicted.
  const std::string copy = "f (local conflict " + std::to_string(testing::kTestNow) + ").txt";
  const std::map<std::string, std::string> expected = {{"c.txt", "v2, edited here"},
                                                       {"d.txt", "v1"},
                                                       {"e.txt", "e"},
                                                       {"f.txt", "e"},
                                                       {copy, "a file of the new name, made here"}};
  EXPECT_EQ(testing::tree_of(harness_->folder()), expected);
  auto remote = harness_->remote_tree();
  remote.erase(copy);  // a new file, uploaded by the next pass
  EXPECT_EQ(remote,
            (std::map<std::string, std::string>{
                {"c.txt", "v2, edited here"}, {"d.txt", "v1"}, {"e.txt", "e"}, {"f.txt", "e"}}));
}

TEST_F(RemotePoll, WithoutCloudFilesNothingIsDeletedWithoutTheTrash) {
  // A row that says "never fetched" while a real file stands at its name:
  // only a Cloud Files placeholder may be deleted outright.
  auto row = synced_file("p.bin", "user's bytes");
  // The row now claims that no data is here, although the file holds the user's bytes. Without the
  // provider the poll must not act on that claim.
  row.is_hydrated = false;
  ASSERT_TRUE(harness_->store().upsert(row).ok());
  server_->delete_file(kDemoEmail, *row.remote_id);

  poll();

  EXPECT_FALSE(std::filesystem::exists(harness_->file("p.bin")));
  EXPECT_EQ(read_file(harness_->folder() / ".vellumox-trash" / "p.bin"), "user's bytes");
  EXPECT_FALSE(harness_->row("p.bin").has_value());
}

// One insert and one delete fail in the database while another entry succeeds. If the cursor moved
// on, the feed would not offer the two failed entries again and they would be lost here.
TEST_F(RemotePoll, TheCursorStaysWhileAnEntryCannotBeWritten) {
  const auto gone = synced_file("gone.txt", "v1");
  poll();  // moves the cursor past the setup
  const std::string before = cursor();
  server_->put_file(kDemoEmail, "blocked.txt", "remote");
  server_->put_file(kDemoEmail, "fine.txt", "remote");
  server_->delete_file(kDemoEmail, *gone.remote_id);
  {
    // The inner scope ends this second connection before the engine polls.
    testing::RawDb raw(harness_->database());
    // RAISE(ABORT) makes only the matching statement fail, so the row of fine.txt can still be
    // written.
    raw.exec(
        "CREATE TRIGGER block_insert BEFORE INSERT ON sync_state "
        "WHEN NEW.relative_path = 'blocked.txt' BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
        "CREATE TRIGGER block_delete BEFORE DELETE ON sync_state "
        "WHEN OLD.relative_path = 'gone.txt' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }

  poll();

  // The entry that worked is kept although the cursor stays. It will be announced again, which
  // must do no harm.
  EXPECT_EQ(cursor(), before);
  EXPECT_TRUE(harness_->row("fine.txt").has_value());
  EXPECT_FALSE(harness_->row("blocked.txt").has_value());
  // Only the start of the message is looked for, since the database's own error text follows it.
  EXPECT_NE(logs_.dump().find("WARN vellumox_sync::sync: cannot record remote change of "
                              "blocked.txt: "),
            std::string::npos)
      << logs_.dump();

  // Nothing changes on the service before the next poll, so both entries can only come from
  // reading the feed again at the old cursor.
  testing::RawDb(harness_->database())
      .exec("DROP TRIGGER block_insert; DROP TRIGGER block_delete;");
  poll();

  EXPECT_NE(cursor(), before);
  EXPECT_EQ(harness_->row("blocked.txt")->status, SyncStatus::RemoteOnly);
  EXPECT_FALSE(harness_->row("gone.txt").has_value());
}

// An answer of 400 is shown as being offline, and the unchanged cursor lets a later poll start at
// the same place.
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
    // Two refusals: the first makes the client refresh its token, the second meets the retry. With
    // only one, the refresh would cure the failure and no login would be needed.
    rule.times = 2;
    rule.status = 401;
    rule.body = "{}";
    return rule;
  }());
  poll();
  EXPECT_EQ(cursor(), "1970-01-01T00:00:00Z");
  EXPECT_EQ(harness_->status_texts(), std::vector<std::string>{"LoginRequired"});
  // The failure is logged once, not once for each of the two refusals.
  EXPECT_EQ(logs_.count("WARN",
                        "delta failed after token refresh: Authentication expired \u2014 "
                        "re-login required"),
            1)
      << logs_.dump();
}

// The counterpart with the provider: a placeholder that was never hydrated holds none of the
// user's bytes, so it is deleted outright and no trash folder appears.
TEST(RemotePollCloudFilter, RemoteDeleteOfUnfetchedPlaceholderDeletesIt) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  // An empty file stands in for the placeholder; the row's is_hydrated flag below is what marks it
  // as unfetched.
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

// With the provider a new remote file is recorded as synced straight away, where the plain client
// records RemoteOnly.
TEST(RemotePollCloudFilter, NewFileBecomesASyncedPlaceholderRow) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server, {.cloud_filter = true});
  server->put_file(kDemoEmail, "big.bin", std::string(3000, 'b'));

  harness.run(poll_remote(harness.engine()));

  const auto row = harness.row("big.bin");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->status, SyncStatus::Synced);
  EXPECT_FALSE(row->is_hydrated);
  // The size comes from the feed, since no local file exists to measure.
  EXPECT_EQ(row->local_size, 3000);
  // The poll writes only the row; it does not create the placeholder on disk.
  EXPECT_FALSE(std::filesystem::exists(harness.file("big.bin")));
}

}  // namespace
}  // namespace vx
