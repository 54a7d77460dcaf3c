// The file-sync endpoints end to end against the devserver.
#include <sstream>

#include "api_fixture.h"

namespace vx::testing {
namespace {

// The Unix epoch lies before any change a test makes, so a delta from here lists all the files of
// the test's user.
constexpr const char* kStartCursor = "1970-01-01T00:00:00Z";

// Builds a repeatable binary pattern: indexes 0, 1 and 2 give 0, 131 and 262 % 251 = 11. It
// repeats only every 251 bytes, so a chunk that is lost, doubled or swapped is likely to show up
// in a comparison.
std::string sample_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131) % 251);
  }
  return bytes;
}

// Uploads through init, storage and completion; yields the file id.
std::string upload(ApiServiceTest& test, const ApiClient& api, const std::string& name,
                   const std::string& bytes) {
  // Size and checksum are declared before any content is sent.
  auto init = test.run(api.upload_init(name, static_cast<std::int64_t>(bytes.size()),
                                       "application/octet-stream", sha256_hex(bytes)));
  EXPECT_TRUE(init.ok()) << init.error().display();
  // gtest's ASSERT_ macros need a void function, so this helper records the failure with EXPECT_
  // and returns an empty id for the caller to check.
  if (!init.ok()) {
    return "";
  }
  // With an empty upload_url there is nothing to transfer, so both storage and completion are
  // skipped and the file id is still returned.
  if (!init->upload_url.empty()) {
    auto stored = test.run(api.upload_to_storage(
        init->upload_url, std::make_unique<std::istringstream>(bytes), bytes.size()));
    EXPECT_TRUE(stored.ok()) << stored.error().display();
    auto completed = test.run(api.complete_upload(init->file_id));
    EXPECT_TRUE(completed.ok()) << completed.error().display();
  }
  return init->file_id;
}

TEST_F(ApiServiceTest, AFileTravelsUpThroughTheFeedAndBackDown) {
  auto api = signed_in_client();
  const std::string bytes = sample_bytes(300'000);
  const std::string id = upload(*this, api, "docs/report one.bin", bytes);
  ASSERT_FALSE(id.empty());

  const auto stored = server().list_files(email(), true);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].file_name, "docs/report one.bin");
  EXPECT_EQ(stored[0].bytes, bytes);

  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_TRUE(delta.ok()) << delta.error().display();
  // Exactly one change is expected although the suite shares a server, because each test signs in
  // as its own user.
  ASSERT_EQ(delta->changed.size(), 1u);
  const RemoteFile& file = delta->changed[0];
  EXPECT_EQ(file.id, id);
  EXPECT_EQ(file.file_name, "docs/report one.bin");
  EXPECT_EQ(file.file_size, 300'000);
  EXPECT_EQ(file.checksum, sha256_hex(bytes));
  EXPECT_FALSE(delta->cursor.empty());

  auto url = run(api.get_download_url(id));
  ASSERT_TRUE(url.ok()) << url.error().display();
  std::string downloaded;
  std::size_t pieces = 0;
  auto fetched = run(api.download_from_storage(*url, [&](std::string_view chunk) {
    downloaded.append(chunk);
    ++pieces;
    return SyncResult<void>();
  }));
  ASSERT_TRUE(fetched.ok()) << fetched.error().display();
  EXPECT_EQ(downloaded, bytes);
  // More than one chunk shows that the body is streamed to the sink and not handed over in one
  // piece.
  EXPECT_GT(pieces, 1u);

  ASSERT_TRUE(run(api.delete_file(id)).ok());
  // Asking from the cursor of the first delta leaves only the deletion to report.
  auto after = run(api.get_delta(delta->cursor));
  ASSERT_TRUE(after.ok()) << after.error().display();
  EXPECT_EQ(after->deleted_ids, std::vector<std::string>{id});
  EXPECT_TRUE(server().list_files(email()).empty());
}

// Storage transfers carry whole files: a slow one outlasts the API calls'
// total limit, and only a stalled one is cut off.
TEST_F(ApiServiceTest, StorageTransfersEndWhenTheyStallNotWhenTheyTakeLong) {
  // The limits are handed over when a client is created, so they have to be set before
  // signed_in_client().
  limits_.api_total = std::chrono::milliseconds(300);
  // A window longer than the slow transfers: however much of a body the
  // socket buffers swallow at once (under Wine, all of it), those transfers
  // end before the rule can judge them.
  limits_.storage_low_speed = {.bytes_per_second = 1024, .window = std::chrono::seconds(3)};
  auto api = signed_in_client();
  const std::string bytes = sample_bytes(64 * 1024);
  // Status 0 and an empty body leave the service's own answer in place, and only its pace changes.
  // The rule applies once, so each slow transfer needs its own call.
  auto slow = [&](const char* method, std::int64_t rate) {
    FaultRule rule = fault(method, std::string(kStoragePathPrefix), 0, "");
    rule.bytes_per_sec = rate;
    server().add_fault(rule);
  };

  // 64 KiB at 32 KiB/s takes some 2 s: far beyond the 300 ms API limit, yet within the 3 s stall
  // window.
  slow("PUT", 32 * 1024);  // about two seconds
  const std::string id = upload(*this, api, "slow.bin", bytes);
  ASSERT_FALSE(id.empty());
  auto url = run(api.get_download_url(id));
  ASSERT_TRUE(url.ok()) << url.error().display();

  slow("GET", 32 * 1024);
  std::string downloaded;
  auto fetched = run(api.download_from_storage(*url, [&](std::string_view chunk) {
    downloaded.append(chunk);
    return SyncResult<void>();
  }));
  ASSERT_TRUE(fetched.ok()) << fetched.error().display();
  EXPECT_EQ(downloaded, bytes);

  // At 16 bytes/s the body would need 4096 s. The rate is below the floor of 1024 bytes/s, so the
  // transfer is cut off as a network error.
  slow("GET", 16);  // a link that has all but stopped
  auto stalled =
      run(api.download_from_storage(*url, [](std::string_view) { return SyncResult<void>(); }));
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().kind(), SyncError::Kind::Network);

  // API calls keep their total limit: the first attempt runs out of time
  // and is sent again.
  FaultRule late = fault("GET", "/api/v1/sync/download/", 0, "");
  // 1500 ms exceeds the 300 ms limit, and the rule is used up by the first attempt, so the second
  // succeeds and leaves exactly one warning.
  late.delay_ms = 1500;
  server().add_fault(late);
  auto api_call = run(api.get_download_url(id));
  ASSERT_TRUE(api_call.ok()) << api_call.error().display();
  EXPECT_EQ(retry_warnings().size(), 1u);
}

TEST_F(ApiServiceTest, ASinkErrorStopsTheDownloadAndIsReturnedAsItIs) {
  auto api = signed_in_client();
  const std::string id = upload(*this, api, "big.bin", sample_bytes(200'000));
  auto url = run(api.get_download_url(id));
  ASSERT_TRUE(url.ok());
  const SyncError disk_full = SyncError::io("/tmp/x.vellumox.tmp", "No space left on device");
  auto fetched = run(api.download_from_storage(
      *url, [&](std::string_view) -> SyncResult<void> { return err(disk_full); }));
  ASSERT_FALSE(fetched.ok());
  // Comparing the whole error, not just its kind, shows that the sink's own error comes back and
  // is not wrapped as a transfer failure.
  EXPECT_EQ(fetched.error(), disk_full);
}

TEST_F(ApiServiceTest, ARemoteIdentifierNeverReachesAnotherEndpoint) {
  auto api = signed_in_client();
  const std::string id = upload(*this, api, "keep.txt", "keep me");
  ASSERT_FALSE(id.empty());
  // Inserted verbatim, "../files/<id>" would be normalised to the real file.
  for (const std::string& hostile : {"../files/" + id, "x/../" + id, id + "?x=1", id + "#f"}) {
    // The "?" and "#" forms matter as well: pasted in verbatim, the rest would be split off as
    // query or fragment and the bare id would address the real file.
    auto deleted = run(api.delete_file(hostile));
    ASSERT_FALSE(deleted.ok()) << hostile;
    EXPECT_EQ(deleted.error().kind(), SyncError::Kind::Api) << hostile;
    auto url = run(api.get_download_url(hostile));
    EXPECT_FALSE(url.ok()) << hostile;
  }
  // The refusals alone would not prove that nothing was deleted, so the file is counted on the
  // server.
  ASSERT_EQ(server().list_files(email()).size(), 1u);
}

TEST_F(ApiServiceTest, EveryCallAsksTheSessionForItsCurrentToken) {
  auto api = signed_in_client();
  // The copy is made before the token changes, so the checks below show that it reads the shared
  // session on each call and holds no token of its own.
  const ApiClient copy = api;
  const std::string good = session_->token();
  EXPECT_TRUE(run(copy.get_delta(kStartCursor)).ok());

  session_->sign_in({"id-" + email(), email()}, "not-issued-by-the-service");
  auto refused = run(copy.get_delta(kStartCursor));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), SyncError::auth_expired());

  session_->sign_in({"id-" + email(), email()}, good);
  EXPECT_TRUE(run(api.get_delta(kStartCursor)).ok());
  // The valid token was used in requests that succeeded, and it must not appear in any captured
  // log line.
  for (const auto& line : logs_.lines()) {
    EXPECT_EQ(line.find(good), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vx::testing
