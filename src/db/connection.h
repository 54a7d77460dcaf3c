// Internal to the db module: the one connection a StateStore handle shares,
// with its lock and its cache of reused queries.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "db/sqlite_handle.h"

namespace vx::sqlite {

// The queries built from the record's columns.
enum class CachedQuery { ByPath, ByRemoteId, Pending, Upsert, Due };

struct Connection {
  explicit Connection(ConnectionPtr handle) : db(std::move(handle)) {}

  // Guards everything below; held for a whole operation.
  std::mutex mutex;
  ConnectionPtr db;
  // Statements of fixed text, prepared on first use and kept for the
  // connection's whole life: parsing a one-row write cost about as much as
  // running it. Declared after `db` so the statements are finalized before
  // it closes.
  std::map<std::string, StatementPtr, std::less<>> cache;

  // The kept statement for `sql`; its user resets it (ResetOnExit).
  // REQUIRES: `mutex` held.
  SyncResult<sqlite3_stmt*> cached(std::string_view sql);
  SyncResult<sqlite3_stmt*> cached(CachedQuery query);
};

// Binds `texts` to ?1, ?2, ... of the kept statement for `sql` and runs it
// once under the connection's lock. The number of rows changed is not
// checked: a missing row is not an error.
SyncResult<void> write(Connection& connection, const char* sql,
                       std::initializer_list<std::string_view> texts);

}  // namespace vx::sqlite
