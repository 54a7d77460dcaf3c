/*
 * Wraps SQLite's C interface so that handles are released by destructors and failures surface as
 * DbError. A caller takes a session from Database, prepares statements through it, binds, steps
 * and reads columns; the statements go before the session does. Connection keeps compiled
 * statements by their text and lends each to one Statement at a time. Writers share one connection
 * under a mutex, while each read session takes a reader from the idle pool and returns it once its
 * transaction has ended.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include "schema.h"

namespace vx::devserver {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw DbError(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

// in_use_ stays null here, which marks the handle as owned and makes the destructor finalize it. A
// failed prepare leaves no handle, so throwing from the constructor leaks nothing.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    fail(db_, "prepare");
  }
}

Statement::Statement(sqlite3* db, sqlite3_stmt* cached, bool* in_use)
    : db_(db), stmt_(cached), in_use_(in_use) {
  *in_use_ = true;
}

Statement::~Statement() {
  if (in_use_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // The reset ends the statement's execution, so it no longer holds a read open on the connection.
  // It keeps the bound values, hence the separate clearing: the next borrower must not inherit
  // them.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *in_use_ = false;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before step().
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  fail(db_, "step");
}

// The count is that of the connection's latest INSERT, UPDATE or DELETE, so after BEGIN or COMMIT
// it says nothing about this statement.
int Statement::run() {
  while (step()) {
  }
  return sqlite3_changes(db_);
}

std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  // Asked after the text, because fetching the text may convert the value and change its length.
  // NULL comes back as an empty string; optional_text() keeps the two apart.
  const int size = sqlite3_column_bytes(stmt_, column);
  return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

std::string_view Statement::text_view(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return data != nullptr ? std::string_view(reinterpret_cast<const char*>(data), size)
                         : std::string_view();
}

std::optional<std::string> Statement::optional_text(int column) const {
  // Tested before text() is called, since the column's type is no longer reliable once a
  // conversion has taken place.
  if (is_null(column))
    return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Connection::Connection(const std::string& path, Mode mode) {
  // Each connection serves one thread at a time: SQLite's own locking of
  // it would only cost.
  const int flags =
      SQLITE_OPEN_NOMUTEX |
      (mode == Mode::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the message: copy it first, then close.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("cannot open " + path + ": " + message);
  }
  // A locked database is retried for up to 5000 ms before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  if (mode == Mode::Write) {
    try {
      exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
      // Runs at each opening of the writer, so the schema has to succeed on a file that already
      // has its tables.
      exec(kSchema);
    } catch (const DbError&) {
      // The destructor does not run for a constructor that throws, so the handle is closed here.
      sqlite3_close(db_);
      throw;
    }
  }
}

Connection::~Connection() {
  // Statements go first: sqlite3_close refuses to close a connection that still has any.
  for (auto& [sql, cached] : cache_) {
    sqlite3_finalize(cached.stmt);
  }
  sqlite3_close(db_);
}

// Compiles a text on first use and lends the cached handle afterwards. The Statement holds a
// pointer to the entry's in_use flag, so it must not outlive the connection.
Statement Connection::prepare(std::string_view sql) {
  auto entry = cache_.find(sql);
  if (entry == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
      fail(db_, "prepare");
    }
    entry = cache_.emplace(std::string(sql), Cached{stmt, false}).first;
  }
  Cached& cached = entry->second;
  if (cached.in_use) {
    return Statement(db_, sql);  // the same text twice at once: a second, private one
  }
  return Statement(db_, cached.stmt, &cached.in_use);
}

void Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the message is freed, as the exception needs the text.
    const std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw DbError("exec: " + text);
  }
}

ReadSession::ReadSession(Database& db, std::unique_ptr<Connection> connection)
    : db_(&db), connection_(std::move(connection)) {
  connection_->prepare("BEGIN").run();
}

ReadSession::ReadSession(ReadSession&& other) noexcept
    : db_(other.db_), connection_(std::move(other.connection_)) {}

ReadSession::~ReadSession() {
  // A moved-from session has no connection, and so neither commits nor gives anything back.
  if (!connection_)
    return;
  try {
    connection_->prepare("COMMIT").run();
  } catch (const DbError&) {
    return;  // a connection whose transaction cannot end is not lent again
  }
  db_->give_back(std::move(connection_));
}

Database::Database(const std::string& path) : path_(path), writer_(path, Connection::Mode::Write) {}

ReadSession Database::read() {
  std::unique_ptr<Connection> connection;
  {
    // The lock covers only the pool; a new connection is opened outside it, so a slow open holds
    // up no other reader.
    std::lock_guard<std::mutex> lock(idle_mutex_);
    if (!idle_readers_.empty()) {
      connection = std::move(idle_readers_.back());
      idle_readers_.pop_back();
    }
  }
  if (!connection)
    connection = std::make_unique<Connection>(path_, Connection::Mode::Read);
  return ReadSession(*this, std::move(connection));
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  std::lock_guard<std::mutex> lock(idle_mutex_);
  idle_readers_.push_back(std::move(connection));
}

Transaction::Transaction(WriteSession& session) : session_(session) {
  // IMMEDIATE takes SQLite's write lock at once, so contention shows here and not halfway through
  // the work.
  session_.prepare("BEGIN IMMEDIATE").run();
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      session_.prepare("ROLLBACK").run();
    } catch (const DbError&) {
      // Nothing more can be done; SQLite rolls back on close anyway.
    }
  }
}

void Transaction::commit() {
  session_.prepare("COMMIT").run();
  // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace vx::devserver
