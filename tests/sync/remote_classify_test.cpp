// How a change announced by the service turns into a row, with and without
// the Cloud Files provider.
#include "sync/remote_classify.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The announced file, the same in every test except for its checksum, so the outcome turns on the
// checksum and the row. The update time "t" is no real timestamp.
RemoteFile remote(std::string checksum) {
  return RemoteFile{"file_1", "Docs/a.txt", 12, "text/plain", std::move(checksum), "t"};
}

// The row the client already holds for that file. Without `remote_checksum` the row does not say
// which version the service was last known to hold.
SyncStateRecord local_row(SyncStatus status, std::string checksum, bool has_remote_id = true,
                          std::optional<std::string> remote_checksum = std::nullopt) {
  SyncStateRecord row;
  row.relative_path = "Docs/a.txt";
  if (has_remote_id) {
    row.remote_id = "file_1";
  }
  row.local_checksum = std::move(checksum);
  row.remote_checksum = std::move(remote_checksum);
  // These values differ from what a fresh row or the announced file has (size 7 here, 12 there),
  // so a test can tell a kept field from a reset one.
  row.local_mtime = 100;
  row.local_size = 7;
  row.status = status;
  row.error_count = 3;
  row.is_pinned = true;
  return row;
}

// The service announces checksum "new" in every case. A local checksum of "new" means both sides
// agree, and an empty one means there are no local bytes to lose. Otherwise the status, the remote
// id and the known remote checksum decide whether the local version was ever on the service; if
// not, the result is a conflict.
TEST(RemoteClassify, StatusWithoutCloudFilter) {
  struct Case {
    const char* name;
    std::optional<SyncStateRecord> row;
    SyncStatus expected;
  };
  const Case cases[] = {
      {"new to the client", std::nullopt, SyncStatus::RemoteOnly},
      {"same contents", local_row(SyncStatus::LocalNewer, "new"), SyncStatus::Synced},
      {"changed remotely", local_row(SyncStatus::Synced, "old"), SyncStatus::RemoteNewer},
      {"changed on both sides", local_row(SyncStatus::LocalNewer, "old"), SyncStatus::Conflict},
      {"created here, never uploaded", local_row(SyncStatus::LocalOnly, "mine", false),
       SyncStatus::Conflict},
      {"upload of a new file failed", local_row(SyncStatus::Error, "mine", false),
       SyncStatus::Conflict},
      {"changed again before the conflict was resolved", local_row(SyncStatus::Conflict, "mine"),
       SyncStatus::Conflict},
      // The service never confirmed the local version of these two.
      {"upload in flight", local_row(SyncStatus::Uploading, "mine", true, "old"),
       SyncStatus::Conflict},
      {"upload failed", local_row(SyncStatus::Error, "mine", true, "old"), SyncStatus::Conflict},
      {"upload in flight of what the service holds",
       local_row(SyncStatus::Uploading, "old", true, "old"), SyncStatus::RemoteNewer},
      {"error on a synced version", local_row(SyncStatus::Error, "old", true, "old"),
       SyncStatus::RemoteNewer},
      {"never fetched", local_row(SyncStatus::RemoteOnly, ""), SyncStatus::RemoteNewer},
      {"error, never fetched", local_row(SyncStatus::Error, ""), SyncStatus::RemoteNewer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = classify_remote_change(remote("new"), c.row, false);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->status, c.expected);
    EXPECT_EQ(written->remote_id, "file_1");
    EXPECT_EQ(written->remote_checksum, "new");
    // The rows start with three errors, and a newly announced version clears them.
    EXPECT_EQ(written->error_count, 0);
    EXPECT_FALSE(written->remote_mtime.has_value());
    // An existing row keeps what it knows about the local file. A new row has no local file to
    // describe, so its size is 0 and not the announced 12.
    if (c.row) {
      EXPECT_EQ(written->local_checksum, c.row->local_checksum);
      EXPECT_EQ(written->local_mtime, 100);
      EXPECT_TRUE(written->is_pinned);
    } else {
      EXPECT_EQ(written->local_checksum, "");
      EXPECT_EQ(written->local_size, 0);
      EXPECT_FALSE(written->is_hydrated);
    }
  }
}

// With no checksum announced, both sides read as "". Taking that for equality would mark a file as
// synced although its bytes were never fetched.
TEST(RemoteClassify, AMissingChecksumNeverEqualsARowNeverFetched) {
  auto file = remote("");
  file.checksum.reset();
  const auto written =
      classify_remote_change(file, local_row(SyncStatus::RemoteOnly, "", true), false);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->status, SyncStatus::RemoteNewer);
  EXPECT_EQ(written->remote_checksum, "");

  auto placeholder = local_row(SyncStatus::Synced, "");
  placeholder.is_hydrated = false;
  const auto refreshed = classify_remote_change(file, placeholder, true);
  ASSERT_TRUE(refreshed.has_value());  // not "equal": the placeholder row takes the new id
  EXPECT_FALSE(refreshed->is_hydrated);
}

// The announced checksum is the one the row records as the service's, so only the id may change.
// Treating it as a remote edit would turn a local edit into a conflict.
TEST(RemoteClassify, TheVersionTheRowKnowsTheServiceHoldsIsNoNews) {
  for (const bool cloud_filter : {false, true}) {
    SCOPED_TRACE(cloud_filter);
    for (const auto status : {SyncStatus::LocalNewer, SyncStatus::Error, SyncStatus::Conflict}) {
      const auto row = local_row(status, "mine", true, "new");
      auto file = remote("new");
      file.id = "file_2";  // uploaded again after a deletion elsewhere
      const auto written = classify_remote_change(file, row, cloud_filter);
      ASSERT_TRUE(written.has_value());
      // Comparing whole records also shows that the status, the three errors and the pin stay as
      // they were.
      auto expected = row;
      expected.remote_id = "file_2";
      EXPECT_EQ(*written, expected);
    }
  }
}

TEST(RemoteClassify, WithCloudFilter) {
  // A synced row with the same checksum needs no write, which is reported as an empty result.
  EXPECT_FALSE(classify_remote_change(remote("same"), local_row(SyncStatus::Synced, "same"), true));

  // With the provider a new remote file counts as synced at once, although its data is not here.
  // The row takes the announced size of 12, where a row without the provider has 0.
  const auto placeholder = classify_remote_change(remote("new"), std::nullopt, true);
  ASSERT_TRUE(placeholder.has_value());
  EXPECT_EQ(placeholder->status, SyncStatus::Synced);
  EXPECT_FALSE(placeholder->is_hydrated);
  EXPECT_EQ(placeholder->local_size, 12);
  EXPECT_EQ(placeholder->local_checksum, "");

  // A local edit that was never sent meets a new remote version. The row changes to a conflict but
  // keeps its error count, which the same change without the provider resets to 0.
  auto hydrated = local_row(SyncStatus::LocalNewer, "mine");
  const auto conflict = classify_remote_change(remote("new"), hydrated, true);
  ASSERT_TRUE(conflict.has_value());
  EXPECT_EQ(conflict->status, SyncStatus::Conflict);
  EXPECT_EQ(conflict->error_count, 3);  // everything else stays
  EXPECT_EQ(conflict->remote_checksum, "new");

  // A placeholder without data has nothing that could conflict, so its row is refreshed and stays
  // synced. The pin set by local_row is gone afterwards.
  auto never_fetched = local_row(SyncStatus::Synced, "");
  never_fetched.is_hydrated = false;
  const auto refreshed = classify_remote_change(remote("new"), never_fetched, true);
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(refreshed->status, SyncStatus::Synced);
  EXPECT_FALSE(refreshed->is_hydrated);
  EXPECT_FALSE(refreshed->is_pinned);
}

}  // namespace
}  // namespace vx
