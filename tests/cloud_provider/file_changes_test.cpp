/*
 * Raises delete, rename and dehydrate requests and checks three things together: the answers on
 * the ticket, the calls to the service and the stored row. The approval comes first, and a delete
 * or rename changes the row once the platform has accepted it. If the platform turns the approval
 * down, a refusal follows and neither the service nor the row is touched. Requests that concern no
 * row are still approved, so the user's action is not held up.
 */
#include "cloud_provider/callback_fixture.h"
#include "log/log_targets.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::SimFault;
using platform::sim::SimOperation;
using platform::sim::SimTicket;
using Kind = SimOperation::Kind;

// The error injected when the platform is to turn down an answer; its text ends the expected log
// lines.
const platform::OsError kRefused{0x80070005, "Access is denied."};

// Lists all operations, including those the platform turned down, so an approval and the refusal
// after it both show, in order.
std::vector<std::pair<Kind, std::uint32_t>> answers(const SimTicket& ticket) {
  std::vector<std::pair<Kind, std::uint32_t>> found;
  for (const auto& op : ticket.operations()) {
    found.emplace_back(op.kind, op.status);
  }
  return found;
}

class FileChangesTest : public testing::CallbackTest {};

TEST_F(FileChangesTest, DeletingAKnownFileDeletesItRemotelyAndDropsTheRow) {
  row("docs/a.txt", "id-a");
  auto ticket = cloud_files.raise_delete(request(sync_folder / "docs" / "a.txt"), {});

  EXPECT_EQ(answers(*ticket), (std::vector<std::pair<Kind, std::uint32_t>>{{Kind::AckDelete, 0}}));
  // The request carries no identity, so the id can only come from the stored row.
  EXPECT_EQ(remote->calls, std::vector<std::string>{"delete:id-a"});
  EXPECT_FALSE(stored("docs/a.txt").has_value());
  EXPECT_TRUE(logs.has("INFO", log::kProviderFilter, "delete: remote file deleted: docs/a.txt"));
}

TEST_F(FileChangesTest, AFailedRemoteDeleteStillDropsTheRow) {
  row("a.txt", "id-a");
  // The service's failure is logged but affects neither the approval nor the row; the file is gone
  // locally either way.
  remote->delete_failure = SyncError::api(500, "boom");
  auto ticket = cloud_files.raise_delete(request(sync_folder / "a.txt"), {});

  EXPECT_EQ(ticket->operations().at(0).status, 0u);
  EXPECT_FALSE(stored("a.txt").has_value());
  EXPECT_TRUE(logs.has("WARN", log::kProviderFilter,
                       "delete: remote delete failed for a.txt: API returned error 500: boom"));
}

TEST_F(FileChangesTest, DeletesThatConcernNoRowOnlyApprove) {
  row("kept.txt", "id-k");
  row("local-only.txt", std::nullopt, SyncStatus::LocalOnly);
  struct Case {
    std::filesystem::path path;
    platform::DeleteParams params;
  };
  // Four ways to concern no row: a path without one, a directory, an undelete, and a path outside
  // the sync folder. The undelete is the case that names a stored row, which is why kept.txt is
  // checked after the loop.
  const Case cases[] = {
      {sync_folder / "unknown.txt", {}},
      {sync_folder / "docs", {.is_directory = true}},
      {sync_folder / "kept.txt", {.is_undelete = true}},
      {temp.path() / "outside.txt", {}},
  };
  for (const auto& c : cases) {
    auto ticket = cloud_files.raise_delete(request(c.path), c.params);
    EXPECT_EQ(answers(*ticket),
              (std::vector<std::pair<Kind, std::uint32_t>>{{Kind::AckDelete, 0}}));
  }
  EXPECT_TRUE(remote->calls.empty());
  EXPECT_TRUE(stored("kept.txt").has_value());

  // A row without a remote id is dropped without asking the service.
  cloud_files.raise_delete(request(sync_folder / "local-only.txt"), {});
  // The list was empty before this delete, so the row went without any call.
  EXPECT_TRUE(remote->calls.empty());
  EXPECT_FALSE(stored("local-only.txt").has_value());
}

TEST_F(FileChangesTest, RenamingInsideTheFolderMovesTheWholeRow) {
  // The row gets a status other than synced, so a rename that rebuilt the row from defaults would
  // be noticed.
  const auto before = row("old/name.txt", "id-n", SyncStatus::LocalNewer);
  auto ticket = cloud_files.raise_rename(request(sync_folder / "old" / "name.txt"),
                                         {.target_path = sync_folder / "new" / "name.txt",
                                          .source_in_scope = true,
                                          .target_in_scope = true});

  EXPECT_EQ(answers(*ticket), (std::vector<std::pair<Kind, std::uint32_t>>{{Kind::AckRename, 0}}));
  EXPECT_FALSE(stored("old/name.txt").has_value());
  // The expected row is the old one with a new path: id, status and the remaining fields must move
  // along unchanged.
  auto after = before;
  after.relative_path = "new/name.txt";
  EXPECT_EQ(stored("new/name.txt"), after);
  // A rename is recorded locally and not sent to the service from here.
  EXPECT_TRUE(remote->calls.empty());
}

TEST_F(FileChangesTest, RenamingOutOfTheFolderLeavesTheRow) {
  const auto before = row("a.txt", "id-a");
  cloud_files.raise_rename(request(sync_folder / "a.txt"),
                           {.target_path = temp.path() / "a.txt", .source_in_scope = true});
  // The target has no path relative to the sync folder, so the row stays under its old name,
  // unchanged.
  EXPECT_EQ(stored("a.txt"), before);
}

TEST_F(FileChangesTest, RefusedApprovalsAreFollowedByARefusalAndNothingElse) {
  row("a.txt", "id-a");
  const auto path = sync_folder / "a.txt";
  // All three requests use the same row. This works because a refused delete must leave it in
  // place for the rename that follows.
  auto deleted =
      cloud_files.raise_delete(request(path), {}, {SimFault{Kind::AckDelete, 0, kRefused}});
  auto renamed = cloud_files.raise_rename(request(path), {.target_path = sync_folder / "b.txt"},
                                          {SimFault{Kind::AckRename, 0, kRefused}});
  auto dehydrated =
      cloud_files.raise_dehydrate(request(path), {SimFault{Kind::AckDehydrate, 0, kRefused}});

  const auto refused = platform::kCloudStatusInvalidRequest;
  // The first entry is the approval with status 0 that the platform turned down; the second is the
  // refusal, of the same kind, as each request type has its own answer.
  EXPECT_EQ(answers(*deleted), (std::vector<std::pair<Kind, std::uint32_t>>{
                                   {Kind::AckDelete, 0}, {Kind::AckDelete, refused}}));
  EXPECT_EQ(answers(*renamed), (std::vector<std::pair<Kind, std::uint32_t>>{
                                   {Kind::AckRename, 0}, {Kind::AckRename, refused}}));
  EXPECT_EQ(answers(*dehydrated), (std::vector<std::pair<Kind, std::uint32_t>>{
                                      {Kind::AckDehydrate, 0}, {Kind::AckDehydrate, refused}}));
  // Shows that the remote delete waits for the approval to be accepted. Done earlier, it would
  // remove the remote file while the local one stays.
  EXPECT_TRUE(remote->calls.empty());
  EXPECT_TRUE(stored("a.txt").has_value());
  EXPECT_FALSE(stored("b.txt").has_value());
  for (const auto* message : {"delete: ticket.pass failed: ", "rename: ticket.pass failed: ",
                              "dehydrate: ticket.pass failed: "}) {
    EXPECT_TRUE(logs.has("ERROR", log::kProviderFilter, message + kRefused.display())) << message;
  }
}

TEST_F(FileChangesTest, DehydrationIsApproved) {
  const auto path = sync_folder / "a.txt";
  // No row exists for this path: approval does not depend on the store.
  auto ticket = cloud_files.raise_dehydrate(request(path));
  EXPECT_EQ(answers(*ticket),
            (std::vector<std::pair<Kind, std::uint32_t>>{{Kind::AckDehydrate, 0}}));
  EXPECT_TRUE(logs.has("INFO", log::kProviderFilter, "dehydrate approved: " + path.string()));
}

}  // namespace
}  // namespace vx::cloud_provider
