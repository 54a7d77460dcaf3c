/*
 * Raises fetch requests on the simulated platform and inspects the operations its ticket received:
 * data pieces, progress reports and refusals. Contents come from the local copy when it has any,
 * otherwise from the fake service by the remote id in the request. A full download also marks the
 * stored row as synced, while failures must leave the row as it was. The helpers below turn a
 * ticket into plain lists that can be compared in one expectation.
 */
#include "cloud_provider/callback_fixture.h"
#include "log/log_targets.h"

namespace vx::cloud_provider {
namespace {

using platform::kCloudStatusInvalidRequest;
using platform::kCloudStatusNetworkUnavailable;
using platform::sim::SimFault;
using platform::sim::SimOperation;
using platform::sim::SimTicket;
using Kind = SimOperation::Kind;

// The defaulted comparison lets a whole list of pieces be checked at once.
struct Piece {
  std::int64_t offset;
  std::int64_t length;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Meant for tickets that succeeded: each accepted transfer must have status 0 and a length equal
// to its data, or the test fails here.
std::vector<Piece> pieces(const SimTicket& ticket) {
  std::vector<Piece> found;
  for (const auto& op : ticket.accepted(Kind::TransferData)) {
    EXPECT_EQ(op.status, 0u);
    EXPECT_EQ(op.length, static_cast<std::int64_t>(op.data.size()));
    found.push_back({op.offset, op.length});
  }
  return found;
}

// Returns the completed counts in order and checks on the way that every report names the same
// total.
std::vector<std::int64_t> progress(const SimTicket& ticket, std::int64_t total) {
  std::vector<std::int64_t> completed;
  for (const auto& op : ticket.accepted(Kind::ReportProgress)) {
    EXPECT_EQ(op.total, total);
    completed.push_back(op.completed);
  }
  return completed;
}

// The one refusal the platform received last.
std::uint32_t final_status(const SimTicket& ticket) {
  // A ticket without any answer gives 0, which matches none of the refusals expected here, so a
  // missing answer fails the test too.
  return ticket.operations().empty() ? 0 : ticket.operations().back().status;
}

class FetchDataTest : public testing::CallbackTest {};

TEST_F(FetchDataTest, ALocalCopyIsServedInPiecesWithoutAskingTheService) {
  const auto contents = testing::patterned(150000);
  const auto file = sync_folder / "docs" / "report.pdf";
  testing::write_file(file, contents);

  auto ticket = cloud_files.raise_fetch_data(request(file, "remote-1", 150000), {0, 150000});

  ASSERT_TRUE(ticket.has_value());
  // Pieces are at most 65536 bytes long: 2 * 65536 = 131072, and the remaining 150000 - 131072 =
  // 18928 go last.
  EXPECT_EQ(pieces(*ticket), (std::vector<Piece>{{0, 65536}, {65536, 65536}, {131072, 18928}}));
  // Progress follows the full pieces; the short last one brings no report of 150000.
  EXPECT_EQ(progress(*ticket, 150000), (std::vector<std::int64_t>{65536, 131072}));
  EXPECT_EQ(ticket->transferred_bytes(), contents);
  // The request carries an id, yet the local contents win and the service is not asked.
  EXPECT_TRUE(remote->calls.empty());
  EXPECT_TRUE(logs.has("INFO", log::kProviderFilter,
                       "fetch_data: hydrated 150000 bytes for " + file.string()));
}

TEST_F(FetchDataTest, OnlyTheRequestedRangeInsideTheContentsIsTransferred) {
  const auto contents = testing::patterned(150000);
  const auto file = sync_folder / "big.bin";
  testing::write_file(file, contents);
  struct Case {
    std::int64_t offset;
    std::int64_t length;
    std::vector<Piece> expected;
  };
  // A piece starts at the requested offset, not at a multiple of 65536: 50000 bytes from 70000 fit
  // in one piece. The last case asks for 200000 bytes of a 150000-byte file and gets what exists.
  const Case cases[] = {
      {70000, 50000, {{70000, 50000}}},
      {65536, 65536, {{65536, 65536}}},
      {100000, 100000, {{100000, 50000}}},  // cut at the end of the contents
      {0, 200000, {{0, 65536}, {65536, 65536}, {131072, 18928}}},
  };
  for (const auto& c : cases) {
    auto ticket = cloud_files.raise_fetch_data(request(file), {c.offset, c.length});
    EXPECT_EQ(pieces(*ticket), c.expected) << c.offset;
    for (const auto& op : ticket->accepted(Kind::TransferData)) {
      // Compares the bytes at the offset each piece claims, since right bounds alone could still
      // carry data from elsewhere in the file.
      EXPECT_EQ(op.data, contents.substr(static_cast<std::size_t>(op.offset), op.data.size()));
    }
  }
}

TEST_F(FetchDataTest, ARangeBeyondTheContentsIsRefused) {
  const auto file = sync_folder / "small.txt";
  testing::write_file(file, "tiny");
  // The file has 4 bytes, so a range starting at 4096 overlaps nothing. The single answer is the
  // refusal, with no empty transfer before it.
  auto ticket = cloud_files.raise_fetch_data(request(file), {4096, 4096});
  ASSERT_EQ(ticket->operations().size(), 1u);
  EXPECT_EQ(final_status(*ticket), kCloudStatusInvalidRequest);
}

TEST_F(FetchDataTest, AConvertedFileWithoutContentsOrIdentityIsRefused) {
  // The file is never written and the request has no identity, so there is neither a local copy
  // nor an id to download.
  const auto file = sync_folder / "gone.txt";
  auto ticket = cloud_files.raise_fetch_data(request(file), {0, 10});

  ASSERT_EQ(ticket->operations().size(), 1u);
  EXPECT_EQ(ticket->operations()[0].kind, Kind::TransferData);
  EXPECT_EQ(final_status(*ticket), kCloudStatusInvalidRequest);
  EXPECT_TRUE(logs.has("WARN", log::kProviderFilter,
                       "fetch_data: no file blob (remote_id) attached to " + file.string()));
  EXPECT_TRUE(remote->calls.empty());
}

TEST_F(FetchDataTest, AnIdentityThatIsNotUtf8IsRefusedSilently) {
  // The bytes 0xff and 0xfe never occur in UTF-8, so the identity cannot be read as an id. No
  // request goes out and no line is logged.
  auto ticket = cloud_files.raise_fetch_data(request(sync_folder / "x", "\xff\xfe"), {0, 10});
  EXPECT_EQ(final_status(*ticket), kCloudStatusInvalidRequest);
  EXPECT_TRUE(remote->calls.empty());
  EXPECT_TRUE(logs.lines().empty()) << logs.dump();
}

TEST_F(FetchDataTest, ADownloadStreamsIntoAlignedPiecesAndMarksTheRowSynced) {
  const auto contents = testing::patterned(200000);
  remote->files["id-7"] = contents;
  row("photos/cat.jpg", "id-7", SyncStatus::RemoteNewer);
  const auto file = sync_folder / "photos" / "cat.jpg";
  // Runs with and without an announced length. In the second round the total of 200000 in the
  // progress reports cannot come from the response.
  for (bool announced : {true, false}) {
    remote->announces_length = announced;
    auto ticket = cloud_files.raise_fetch_data(request(file, "id-7", 200000), {0, 200000});

    // The body arrives in chunks of 10000 that do not line up with the pieces: the first 65536
    // bytes take seven chunks. The last piece holds 200000 - 196608 = 3392 bytes.
    EXPECT_EQ(pieces(*ticket),
              (std::vector<Piece>{{0, 65536}, {65536, 65536}, {131072, 65536}, {196608, 3392}}));
    EXPECT_EQ(progress(*ticket, 200000), (std::vector<std::int64_t>{65536, 131072, 196608}));
    EXPECT_EQ(ticket->transferred_bytes(), contents);
  }
  // The calls of both rounds pile up in one list; the first two belong to the first round. The URL
  // is asked for before the download.
  EXPECT_EQ(remote->calls[0], "url:id-7");
  EXPECT_EQ(remote->calls[1], "download:https://storage.test/id-7");
  EXPECT_EQ(stored("photos/cat.jpg")->status, SyncStatus::Synced);
}

TEST_F(FetchDataTest, AnEmptyLocalCopyIsFetchedFromTheService) {
  remote->files["id-1"] = "remote bytes";
  const auto file = sync_folder / "empty.txt";
  // An existing file of zero bytes does not count as a local copy, or the user would get an empty
  // file instead of the remote contents.
  testing::write_file(file, "");
  auto ticket = cloud_files.raise_fetch_data(request(file, "id-1", 12), {0, 12});
  EXPECT_EQ(ticket->transferred_bytes(), "remote bytes");
}

TEST_F(FetchDataTest, ServiceFailuresAnswerNetworkUnavailableAndKeepTheRow) {
  remote->files["id-9"] = testing::patterned(100000);
  struct Case {
    std::function<void(testing::FakeRemoteFiles&)> arrange;
    std::string message;
  };
  // One case for each stage that can fail: getting the URL, opening the download, and reading the
  // body. The last breaks after 70000 bytes, when more than one full piece of 65536 has already
  // arrived.
  const std::vector<Case> cases = {
      {[](auto& r) { r.url_failure = SyncError::api(404, "not found"); },
       "fetch_data: failed to get download URL: API returned error 404: not found"},
      {[](auto& r) { r.download_failure = SyncError::network("operation timed out"); },
       "fetch_data: download stream failed: API request failed: operation timed out"},
      {[](auto& r) { r.body_fails_after = 70000; },
       "fetch_data: reading response bytes failed: API request failed: error decoding response "
       "body: connection reset"},
  };
  row("a.bin", "id-9", SyncStatus::RemoteNewer);
  for (const auto& c : cases) {
    // The fake is shared by all cases, so an earlier failure left in place would hide the later
    // ones.
    remote->url_failure.reset();
    remote->download_failure.reset();
    remote->body_fails_after.reset();
    c.arrange(*remote);
    auto ticket =
        cloud_files.raise_fetch_data(request(sync_folder / "a.bin", "id-9", 100000), {0, 100000});
    EXPECT_EQ(final_status(*ticket), kCloudStatusNetworkUnavailable) << c.message;
    EXPECT_TRUE(logs.has("ERROR", log::kProviderFilter, c.message)) << logs.dump();
    // Even a download that got partly through must not mark the row as synced.
    EXPECT_EQ(stored("a.bin")->status, SyncStatus::RemoteNewer);
  }
}

TEST_F(FetchDataTest, ATransferThePlatformRefusesEndsWithARefusal) {
  const auto file = sync_folder / "local.bin";
  testing::write_file(file, testing::patterned(100000));
  remote->files["id-2"] = testing::patterned(100000);
  row("remote.bin", "id-2", SyncStatus::RemoteNewer);
  const platform::OsError failure{0x8007001F,
                                  "A device attached to the system is not functioning."};
  // The same fault hits both sources: an empty identity with a file on disk, then an id whose
  // contents come from the service. Both must end with the same log message and refusal.
  for (const auto& [path, identity] :
       {std::pair{file, std::string()},
        std::pair{sync_folder / "remote.bin", std::string("id-2")}}) {
    // Faults count from zero, so 1 hits the second transfer. The 100000 bytes need two, 65536 and
    // 34464, so the first piece is accepted before the failure.
    auto ticket = cloud_files.raise_fetch_data(request(path, identity, 100000), {0, 100000},
                                               {SimFault{Kind::TransferData, 1, failure}});
    EXPECT_EQ(final_status(*ticket), kCloudStatusInvalidRequest);
    EXPECT_TRUE(logs.has(
        "ERROR", log::kProviderFilter,
        "write_data_to_ticket: write_at failed for " + path.string() + ": " + failure.display()))
        << logs.dump();
  }
  EXPECT_EQ(stored("remote.bin")->status, SyncStatus::RemoteNewer);
}

TEST_F(FetchDataTest, ValidationIsNotServed) {
  auto ticket = cloud_files.raise_validate_data(request(sync_folder / "a"));
  // Exactly one answer, of the kind that belongs to validation rather than to data transfer.
  ASSERT_EQ(ticket->operations().size(), 1u);
  EXPECT_EQ(ticket->operations()[0].kind, Kind::AckData);
  EXPECT_EQ(ticket->operations()[0].status, platform::kCloudStatusNotSupported);
}

}  // namespace
}  // namespace vx::cloud_provider
