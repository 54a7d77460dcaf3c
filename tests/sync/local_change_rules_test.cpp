// What a local change or disappearance means, for every row status.
#include "sync/local_change_rules.h"

#include <gtest/gtest.h>

#include "support/symlinks.h"
#include "sync/sync_test_files.h"

namespace vx {
namespace {

// Builds a row whose two recorded checksums differ from each other and from "new", so a test picks
// the unchanged, remote-equal or changed case just by the checksum it passes in. With `remote_id`
// false the row has no remote file, though its remote checksum stays set.
SyncStateRecord row_of(SyncStatus status, bool remote_id = true) {
  SyncStateRecord row;
  row.relative_path = "a.txt";
  row.status = status;
  row.local_checksum = "old-local";
  row.remote_checksum = "remote";
  if (remote_id) {
    row.remote_id = "file_1";
  }
  return row;
}

TEST(LocalChangeRules, ChangedContentsNeverReplaceAnUnfetchedRemoteVersion) {
  struct Case {
    SyncStatus status;
    SyncStatus changed;        // new contents unlike both versions
    SyncStatus equals_remote;  // new contents equal to the remote version
  };
  // The statuses form two groups. The first four give LocalNewer even when the new contents match
  // the remote checksum. The last four stand for a remote version not yet fetched here, so an edit
  // gives Conflict, unless it equals that version, which settles the row as Synced.
  const Case cases[] = {
      {SyncStatus::Synced, SyncStatus::LocalNewer, SyncStatus::LocalNewer},
      {SyncStatus::LocalNewer, SyncStatus::LocalNewer, SyncStatus::LocalNewer},
      {SyncStatus::Uploading, SyncStatus::LocalNewer, SyncStatus::LocalNewer},
      {SyncStatus::Error, SyncStatus::LocalNewer, SyncStatus::LocalNewer},
      {SyncStatus::RemoteNewer, SyncStatus::Conflict, SyncStatus::Synced},
      {SyncStatus::RemoteOnly, SyncStatus::Conflict, SyncStatus::Synced},
      {SyncStatus::Conflict, SyncStatus::Conflict, SyncStatus::Synced},
      {SyncStatus::Downloading, SyncStatus::Conflict, SyncStatus::Synced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.status)));
    EXPECT_EQ(classify_local_content(row_of(c.status), "new"), c.changed);
    EXPECT_EQ(classify_local_content(row_of(c.status), "remote"), c.equals_remote);
    // The recorded local checksum leaves each status as it was: a Conflict row given "old-local"
    // stays Conflict, while "remote" would make it Synced.
    EXPECT_EQ(classify_local_content(row_of(c.status), "old-local"), c.status);  // unchanged
  }
  // With no row, or a row without a remote id, there is no remote file to replace or conflict
  // with, so the result is LocalOnly.
  EXPECT_EQ(classify_local_content(std::nullopt, "new"), SyncStatus::LocalOnly);
  EXPECT_EQ(classify_local_content(row_of(SyncStatus::LocalOnly, false), "new"),
            SyncStatus::LocalOnly);
  // A remote entry without a checksum is never taken for equal contents.
  auto unknown = row_of(SyncStatus::RemoteOnly);
  unknown.remote_checksum = "";
  EXPECT_EQ(classify_local_content(unknown, ""), SyncStatus::Conflict);
}

TEST(LocalChangeRules, ADisappearanceDeletesRemotelyOnlyTheSyncedVersion) {
  struct Case {
    SyncStatus status;
    GoneAction action;
    // Has a meaning only with FetchAgain; the `{}` entries below are fillers that the loop does
    // not compare.
    SyncStatus fetch_as;
  };
  // Conflict turns into RemoteNewer because the local side of the conflict is gone. Error lands on
  // FetchAgain here because `row_of` gives it differing checksums.
  const Case cases[] = {
      {SyncStatus::Synced, GoneAction::DeleteRemote, {}},
      {SyncStatus::LocalNewer, GoneAction::DeleteRemote, {}},
      {SyncStatus::Uploading, GoneAction::DeleteRemote, {}},
      {SyncStatus::RemoteNewer, GoneAction::FetchAgain, SyncStatus::RemoteNewer},
      {SyncStatus::RemoteOnly, GoneAction::FetchAgain, SyncStatus::RemoteOnly},
      {SyncStatus::Conflict, GoneAction::FetchAgain, SyncStatus::RemoteNewer},
      {SyncStatus::Downloading, GoneAction::FetchAgain, SyncStatus::RemoteNewer},
      {SyncStatus::Error, GoneAction::FetchAgain, SyncStatus::RemoteNewer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.status)));
    const GoneDecision decision = decide_local_gone(row_of(c.status));
    EXPECT_EQ(decision.action, c.action);
    if (c.action == GoneAction::FetchAgain) {
      EXPECT_EQ(decision.fetch_as, c.fetch_as);
    }
    // Without a remote file there is nothing to delete or fetch.
    EXPECT_EQ(decide_local_gone(row_of(c.status, false)).action, GoneAction::ForgetRow);
    // A placeholder that never held its contents here was not deleted by
    // the user: the platform removes such placeholders when the sync root
    // is unregistered.
    auto placeholder = row_of(c.status);
    // This flag outweighs the status: a Synced row, DeleteRemote above, becomes FetchAgain as
    // RemoteNewer.
    placeholder.is_hydrated = false;
    const GoneDecision kept = decide_local_gone(placeholder);
    EXPECT_EQ(kept.action, GoneAction::FetchAgain);
    EXPECT_EQ(kept.fetch_as, c.status == SyncStatus::RemoteOnly ? SyncStatus::RemoteOnly
                                                                : SyncStatus::RemoteNewer);
  }
  // An Error row with equal checksums held the same version as the remote, so its disappearance
  // counts as a deletion, unlike the Error case in the table.
  auto synced_error = row_of(SyncStatus::Error);
  synced_error.remote_checksum = synced_error.local_checksum;
  EXPECT_EQ(decide_local_gone(synced_error).action, GoneAction::DeleteRemote);
}

TEST(LocalChangeRules, OnlyAnAbsentPathOrANonFileIsGone) {
  testing::TempFolder dir;
  testing::write_file(dir.path() / "file.txt", "x");
  std::filesystem::create_directories(dir.path() / "folder");
  EXPECT_FALSE(local_file_gone(dir.path() / "file.txt"));
  EXPECT_TRUE(local_file_gone(dir.path() / "missing.txt"));
  // A regular file stands where a parent folder would be, so the lookup fails differently from a
  // plain missing name, yet still counts as gone.
  EXPECT_TRUE(local_file_gone(dir.path() / "file.txt" / "below-a-file"));
  EXPECT_TRUE(local_file_gone(dir.path() / "folder"));
  if (testing::symlinks_supported()) {
    // The link's target is an existing regular file, so following the link would give false; the
    // expected true shows that the link itself is judged.
    testing::make_link(dir.path() / "file.txt", dir.path() / "link");
    EXPECT_TRUE(local_file_gone(dir.path() / "link"));
  }
}

}  // namespace
}  // namespace vx
