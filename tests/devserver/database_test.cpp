// The devserver's metadata database: reads run beside a write in progress
// and see only what was committed, each read in one consistent snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "sqlite_db.h"
#include "support/temp_folder.h"

namespace vx::devserver {
namespace {

std::int64_t user_count(ReadSession& db) {
  auto row = db.prepare("SELECT COUNT(*) FROM users");
  row.step();
  return row.integer(0);
}

std::int64_t user_count(Database& db) {
  auto session = db.read();
  return user_count(session);
}

void add_user(WriteSession& db, const std::string& id) {
  db.prepare(
        "INSERT INTO users (id, email, name, created_at) VALUES (?1, ?1 || '@test', 'User', 0)")
      .bind(1, id)
      .run();
}

class DatabaseTest : public ::testing::Test {
 protected:
  vx::testing::TempFolder dir_;
  Database db_{(dir_.path() / "devserver.db").string()};
};

TEST_F(DatabaseTest, ReadsProceedDuringAWriteAndSeeOnlyCommits) {
  {
    auto writer = db_.write();
    add_user(writer, "user_a");
  }
  std::optional<WriteSession> writer(db_.write());
  std::optional<Transaction> tx(std::in_place, *writer);
  add_user(*writer, "user_b");

  // Another thread reads while the write lock is held and the transaction
  // is open. The wait only keeps a broken lock from hanging the test.
  auto read = std::async(std::launch::async, [this] { return user_count(db_); });
  const bool read_during_write =
      read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  tx->commit();
  tx.reset();
  writer.reset();
  ASSERT_TRUE(read_during_write) << "a read waited for the write lock";
  EXPECT_EQ(read.get(), 1);
  EXPECT_EQ(user_count(db_), 2);
}

TEST_F(DatabaseTest, OneReadSeesOneStateWhateverIsCommittedMeanwhile) {
  auto session = db_.read();
  EXPECT_EQ(user_count(session), 0);
  {
    auto writer = db_.write();
    add_user(writer, "user_a");
  }
  EXPECT_EQ(user_count(session), 0);
  EXPECT_EQ(user_count(db_), 1);  // a second reader, opened beside the first
}

TEST_F(DatabaseTest, AWriteRolledBackLeavesNothing) {
  {
    auto writer = db_.write();
    Transaction tx(writer);
    add_user(writer, "user_a");
  }
  EXPECT_EQ(user_count(db_), 0);
  // Readers cannot write, whatever statement reaches them.
  auto session = db_.read();
  EXPECT_THROW(
      session.prepare("INSERT INTO users (id, email, name, created_at) VALUES ('x', 'x', 'x', 0)")
          .run(),
      DbError);
}

}  // namespace
}  // namespace vx::devserver
