// The metadata database: one writer connection behind the write lock, and
// reader connections lent out one per caller, so that requests read in
// parallel and never wait for a write (WAL lets readers and the writer work
// at once). Statements are prepared once per text and connection and
// reused: parsing SQL was a large part of what a request cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  Statement(sqlite3* db, std::string_view sql);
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
  // The column's bytes, valid until the next step() or the statement's end.
  std::string_view text_view(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // set for a borrowed statement
};

// One SQLite connection and its cached statements, used by one thread at a
// time.
class Connection {
 public:
  enum class Mode { Write, Read };
  // Throws DbError.
  Connection(const std::string& path, Mode mode);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement prepare(std::string_view sql);
  void exec(const std::string& sql);

 private:
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  // Looks statements up by any text, without making a string of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  sqlite3* db_ = nullptr;
  // Nodes stay put: `in_use` is pointed to.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

class Database;

// The writer connection, held alone: one request's reads and writes through
// it form one unit.
class WriteSession {
 public:
  Statement prepare(std::string_view sql) { return connection_.prepare(sql); }

 private:
  friend class Database;
  WriteSession(std::mutex& mutex, Connection& connection) : lock_(mutex), connection_(connection) {}

  std::unique_lock<std::mutex> lock_;
  Connection& connection_;
};

// A reader connection of the caller's own, inside one read transaction:
// every statement sees the database as the last commit before the first
// one left it, whatever is written meanwhile.
class ReadSession {
 public:
  ~ReadSession();
  ReadSession(ReadSession&& other) noexcept;
  ReadSession& operator=(ReadSession&&) = delete;

  // REQUIRES: every statement is gone before the session.
  Statement prepare(std::string_view sql) { return connection_->prepare(sql); }

 private:
  friend class Database;
  ReadSession(Database& db, std::unique_ptr<Connection> connection);

  Database* db_;
  std::unique_ptr<Connection> connection_;
};

class Database {
 public:
  // Opens (creating) the file and applies the schema. Throws DbError.
  explicit Database(const std::string& path);

  // Waits for the other writers, never for readers.
  WriteSession write() { return WriteSession(write_mutex_, writer_); }
  // Waits for nothing: a reader connection is opened when none is free.
  ReadSession read();

 private:
  friend class ReadSession;
  void give_back(std::unique_ptr<Connection> connection);

  std::string path_;
  Connection writer_;
  std::mutex write_mutex_;
  std::mutex idle_mutex_;
  std::vector<std::unique_ptr<Connection>> idle_readers_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless commit() was called.
class Transaction {
 public:
  explicit Transaction(WriteSession& session);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  WriteSession& session_;
  bool done_ = false;
};

}  // namespace vx::devserver
