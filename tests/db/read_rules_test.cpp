// Rows written behind the store's back (another version, a hand edit) must
// read by the column rules or be reported unreadable, never misread.
#include <gtest/gtest.h>

#include <functional>

#include "db/store_fixture.h"

namespace vx {
namespace {

using StoredValueRules = testing::StoreTest;

struct Case {
  const char* assignment;  // SQL SET clause applied to the row "target"
  // Checks the row read back; null when the row must be unreadable.
  std::function<void(const SyncStateRecord&)> check;
};

TEST_F(StoredValueRules, ReadOrRejectEachStoredForm) {
  const Case cases[] = {
      {"status = 'bogus'", [](auto& r) { EXPECT_EQ(r.status, SyncStatus::Error); }},
      {"status = 'Synced'", [](auto& r) { EXPECT_EQ(r.status, SyncStatus::Error); }},
      {"status = 'remote_only'", [](auto& r) { EXPECT_EQ(r.status, SyncStatus::RemoteOnly); }},
      {"is_pinned = 2", [](auto& r) { EXPECT_TRUE(r.is_pinned); }},
      {"is_pinned = -1, is_hydrated = 0",
       [](auto& r) {
         EXPECT_TRUE(r.is_pinned);
         EXPECT_FALSE(r.is_hydrated);
       }},
      {"is_pinned = 1.5", nullptr},
      {"is_hydrated = 'yes'", nullptr},
      {"error_count = 2147483647", [](auto& r) { EXPECT_EQ(r.error_count, 2147483647); }},
      {"error_count = -2147483648", [](auto& r) { EXPECT_EQ(r.error_count, -2147483647 - 1); }},
      {"error_count = 2147483648", nullptr},
      {"error_count = -2147483649", nullptr},
      {"remote_mtime = '42'", [](auto& r) { EXPECT_EQ(r.remote_mtime, 42); }},  // affinity
      {"remote_mtime = 'soon'", nullptr},
      {"remote_mtime = 2.5", nullptr},
      {"local_size = x'00'", nullptr},
      {"local_mtime = 1.0", [](auto& r) { EXPECT_EQ(r.local_mtime, 1); }},  // stored as INTEGER
      {"remote_id = x'6869'", nullptr},
      {"remote_checksum = NULL", [](auto& r) { EXPECT_EQ(r.remote_checksum, std::nullopt); }},
      {"local_checksum = 42", [](auto& r) { EXPECT_EQ(r.local_checksum, "42"); }},  // affinity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    put({.relative_path = "good", .local_mtime = 1});
    put({.relative_path = "target", .remote_checksum = "x", .local_mtime = 2});
    raw_.exec(std::string("UPDATE sync_state SET ") + c.assignment +
              " WHERE relative_path = 'target';");

    auto found = store_.get_by_path("target");
    if (c.check) {
      ASSERT_TRUE(found.ok()) << found.error().debug();
      ASSERT_TRUE(found->has_value());
      c.check(**found);
      continue;
    }
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().kind(), SyncError::Kind::Database);
    // Pending skips the unreadable row but keeps the others.
    EXPECT_EQ(pending_keys(), std::vector<std::string>{"good"});
  }
}

TEST_F(StoredValueRules, UnreadableRowFoundByRemoteIdIsAnError) {
  put({.relative_path = "target", .remote_id = "r-1"});
  raw_.exec("UPDATE sync_state SET local_size = 0.5 WHERE relative_path = 'target';");
  auto found = store_.get_by_remote_id("r-1");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().kind(), SyncError::Kind::Database);
  EXPECT_NE(found.error().text().find("local_size"), std::string::npos) << found.error().text();
}

}  // namespace
}  // namespace vx
