/*
 * Asks the simulated platform for directory listings and checks the placeholders handed back. Each
 * listing takes the changes the service reports since the stored cursor and keeps the files that
 * sit directly in the requested directory and are missing on disk. Names or ids that cannot become
 * a placeholder are dropped with a warning. The remaining tests cover an unreachable service, an
 * empty result and a transfer that the platform refuses.
 */
#include "cloud_provider/callback_fixture.h"
#include "log/log_targets.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::SimFault;
using platform::sim::SimOperation;
using platform::sim::SimTicket;
using Kind = SimOperation::Kind;

// Tests vary the id, name and size; the other fields are the same for every file.
RemoteFile remote_file(std::string id, std::string name, std::int64_t size = 5) {
  return {std::move(id), std::move(name), size, "text/plain", std::nullopt, "2025-01-01T00:00:00Z"};
}

std::vector<std::string> names(const SimOperation& transfer) {
  std::vector<std::string> found;
  for (const auto& placeholder : transfer.placeholders) {
    found.push_back(placeholder.name);
  }
  return found;
}

class FetchPlaceholdersTest : public testing::CallbackTest {
 protected:
  // Returns a copy, so callers may pass a ticket that is gone at the end of the statement. If the
  // ticket is empty, at(0) throws and ends the test rather than reading past the end.
  SimOperation only_transfer(const SimTicket& ticket) {
    EXPECT_EQ(ticket.operations().size(), 1u);
    EXPECT_EQ(ticket.operations().at(0).kind, Kind::TransferPlaceholders);
    return ticket.operations().at(0);
  }
};

TEST_F(FetchPlaceholdersTest, ListsTheRemoteFilesOfTheDirectoryThatAreNotHereYet) {
  ASSERT_TRUE(store->set_cursor("cursor-42").ok());
  // Of the five, one fits each listing: top.txt in the root and docs/in.txt in docs. The file in
  // docs/sub is a level too deep for both, and here.txt and docs/here already exist.
  remote->delta.changed = {
      remote_file("id-top", "top.txt", 11),        remote_file("id-in", "docs/in.txt", 22),
      remote_file("id-deep", "docs/sub/deep.txt"), remote_file("id-here", "here.txt"),
      remote_file("id-here2", "docs/here"),
  };
  testing::write_file(sync_folder / "here.txt", "local");
  // A directory blocks a remote file of the same name just as a file does.
  std::filesystem::create_directories(sync_folder / "docs" / "here");

  auto root = only_transfer(*cloud_files.raise_fetch_placeholders(request(sync_folder)));
  auto docs = only_transfer(*cloud_files.raise_fetch_placeholders(request(sync_folder / "docs")));

  // Both listings send the same cursor: listing a directory reads it but does not move it on, so
  // other changes are not lost to a later sync.
  EXPECT_EQ(remote->calls, (std::vector<std::string>{"delta:cursor-42", "delta:cursor-42"}));
  EXPECT_EQ(names(root), std::vector<std::string>{"top.txt"});
  EXPECT_EQ(names(docs), std::vector<std::string>{"in.txt"});
  for (const auto& transfer : {root, docs}) {
    EXPECT_EQ(transfer.status, 0u);
    EXPECT_EQ(transfer.total_count, 1);
    EXPECT_TRUE(transfer.disable_on_demand_population);
  }
  const auto& top = root.placeholders.at(0);
  // The identity is the bare remote id, the value the fetch requests in the other tests carry to
  // find the contents.
  EXPECT_EQ(std::string(top.file_identity.begin(), top.file_identity.end()), "id-top");
  EXPECT_EQ(top.file_size, 11);
  EXPECT_EQ(top.attributes, 0x80u);
  // The date given in remote_file is not passed on; the times are left at zero.
  EXPECT_EQ(top.creation_time + top.last_access_time + top.last_write_time + top.change_time, 0);
  EXPECT_TRUE(top.mark_in_sync);
  EXPECT_TRUE(top.supersede);
}

TEST_F(FetchPlaceholdersTest, OfflineOrNothingNewCompletesTheListingAtOnce) {
  remote->delta_failure = SyncError::network("Couldn't connect to server");
  auto offline = only_transfer(*cloud_files.raise_fetch_placeholders(request(sync_folder)));
  EXPECT_TRUE(logs.has("WARN", log::kProviderFilter,
                       "fetch_placeholders: API offline, showing local files only: API request "
                       "failed: Couldn't connect to server"));

  // Cleared so that the second listing gets as far as the changes, none of which lie in the root
  // directory.
  remote->delta_failure.reset();
  remote->delta.changed = {remote_file("id-1", "elsewhere/a.txt")};
  auto nothing = only_transfer(*cloud_files.raise_fetch_placeholders(request(sync_folder)));

  for (const auto& transfer : {offline, nothing}) {
    EXPECT_EQ(transfer.status, 0u);
    EXPECT_TRUE(transfer.placeholders.empty());
    // An empty answer leaves this flag off, unlike a listing that has entries.
    EXPECT_FALSE(transfer.disable_on_demand_population);
  }
}

TEST_F(FetchPlaceholdersTest, NamesThatWouldLeaveTheFolderAndOversizedIdsGetNoPlaceholder) {
  // The first four names climb out of the folder, contain a NUL or carry a drive prefix. The last
  // two test the limit on the id: 4097 bytes is too long, 4096 still passes. The explicit length
  // of 8 keeps the NUL inside the string, which would otherwise end at it.
  remote->delta.changed = {
      remote_file("id-1", ".."),
      remote_file("id-2", "a\\..\\..\\escape.txt"),
      remote_file("id-3", std::string("nul\0name", 8)),
      remote_file("id-4", "C:evil.txt"),
      remote_file(std::string(4097, 'x'), "big-id.txt"),
      remote_file(std::string(4096, 'y'), "fine.txt"),
  };
  auto transfer = only_transfer(*cloud_files.raise_fetch_placeholders(request(sync_folder)));
  EXPECT_EQ(names(transfer), std::vector<std::string>{"fine.txt"});
  // The lines differ after the common prefix, so they are counted by that prefix: six files less
  // the one accepted gives 5.
  int warnings = 0;
  for (const auto& line : logs.lines()) {
    warnings += line.find("WARN " + std::string(log::kProviderFilter) +
                          ": fetch_placeholders: skipping remote file") != std::string::npos;
  }
  EXPECT_EQ(warnings, 5) << logs.dump();
}

TEST_F(FetchPlaceholdersTest, AFailedTransferIsFollowedByARefusal) {
  remote->delta.changed = {remote_file("id-1", "a.txt")};
  const platform::OsError failure{0x80070005, "Access is denied."};
  // Fault 0 strikes the first transfer, the one with the placeholder. The refusal after it is a
  // second operation, with no entries and a failure status, so the platform's request does not
  // stay unanswered.
  auto ticket = cloud_files.raise_fetch_placeholders(
      request(sync_folder), {SimFault{Kind::TransferPlaceholders, 0, failure}});

  ASSERT_EQ(ticket->operations().size(), 2u);
  EXPECT_FALSE(ticket->operations()[0].accepted);
  EXPECT_TRUE(ticket->operations()[1].placeholders.empty());
  EXPECT_EQ(ticket->operations()[1].status, platform::kCloudStatusInvalidRequest);
  EXPECT_TRUE(logs.has("ERROR", log::kProviderFilter,
                       "fetch_placeholders: pass_with_placeholder failed: " + failure.display()));
}

}  // namespace
}  // namespace vx::cloud_provider
