// A thin owner of one SQLite connection and its prepared statements.
// Statements are prepared once per text and reused: parsing SQL was a
// large part of what a request cost.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vx::devserver {

// Thrown for failures of the metadata database itself (disk full, corrupt
// file): the request that meets one answers 500.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  // Prepares `sql` for this statement alone.
  Statement(sqlite3* db, const std::string& sql);
  // Borrows a cached statement; `in_use` is cleared when this one goes.
  Statement(sqlite3* db, sqlite3_stmt* cached, bool* in_use);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind_null(int index);

  // True iff a row is available.
  bool step();
  // Runs to completion; returns the number of rows changed.
  int run();

  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // set for a borrowed statement
};

class Database {
 public:
  // Opens (creating) the file and applies the schema. Throws DbError.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Every access holds this lock: one request's reads and writes form one unit.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  // REQUIRES: the lock is held.
  Statement prepare(const std::string& sql);
  void exec(const std::string& sql);

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };

  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> cache_;  // nodes stay put: `in_use` is pointed to
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace vx::devserver
