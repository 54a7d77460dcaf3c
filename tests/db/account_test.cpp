// The record of the account a database belongs to, and the reset for
// another account.
#include <gtest/gtest.h>

#include "db/store_fixture.h"

namespace vx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class AccountRecordTest : public testing::StoreTest {};

TEST_F(AccountRecordTest, ADatabaseBelongsToNoAccountUntilOneIsRecorded) {
  // Having no account is a successful result holding nullopt, not an error.
  EXPECT_EQ(store_.get_account().value(), std::nullopt);
  ASSERT_TRUE(store_.set_account({"u-1", "ada@example.test"}).ok());
  ASSERT_TRUE(store_.set_account({"u-2", "bob@example.test"}).ok());
  EXPECT_EQ(store_.get_account().value(), (AccountRecord{"u-2", "bob@example.test"}));
  // The second set_account replaced the first: the table keeps a single row, with id 1.
  EXPECT_EQ(raw_.rows("SELECT id, user_id FROM account"), (Rows{{"1", "u-2"}}));
  // Migrating again keeps it.
  ASSERT_TRUE(store_.migrate().ok());
  // A separate store opened on the same file sees the record, so it lives in the database and not
  // in the handle.
  EXPECT_EQ(open_store(path_).get_account().value(), (AccountRecord{"u-2", "bob@example.test"}));
}

TEST_F(AccountRecordTest, ForgettingAllFilesEmptiesRowsHoldsAndCursorButKeepsTheAccount) {
  ASSERT_TRUE(store_.set_account({"u-1", "ada@example.test"}).ok());
  // Fills everything the reset has to clear: rows, cursor, held deletions and pending deletions.
  put({.relative_path = "a.txt", .remote_id = "r1", .status = SyncStatus::Synced});
  put({.relative_path = "b.txt", .status = SyncStatus::LocalOnly});
  ASSERT_TRUE(store_.set_cursor("cursor-9").ok());
  ASSERT_TRUE(store_.hold_deletion("a.txt").ok());
  ASSERT_TRUE(store_.set_pending_deletion({"a.txt"}).ok());

  ASSERT_TRUE(store_.forget_all_files().ok());
  EXPECT_TRUE(store_.pending_deletions().value().empty());

  EXPECT_EQ(raw_.rows("SELECT count(*) FROM sync_state"), (Rows{{"0"}}));
  EXPECT_TRUE(store_.held_deletions().value().empty());
  // The cursor row is not left missing but returns to the value a new database starts with.
  EXPECT_EQ(store_.get_cursor().value(), "1970-01-01T00:00:00Z");
  EXPECT_EQ(store_.get_account().value(), (AccountRecord{"u-1", "ada@example.test"}));
}

TEST_F(AccountRecordTest, AFailedResetChangesNothing) {
  put({.relative_path = "a.txt", .status = SyncStatus::Synced});
  raw_.exec("DROP TABLE cursor;");  // the reset's second statement fails
  EXPECT_FALSE(store_.forget_all_files().ok());
  // The rows were already deleted when the failure came, so finding "a.txt" shows that the
  // statements run as one transaction and were rolled back.
  EXPECT_EQ(raw_.rows("SELECT relative_path FROM sync_state"), (Rows{{"a.txt"}}));
}

}  // namespace
}  // namespace vx
