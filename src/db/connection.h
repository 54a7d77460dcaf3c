// Internal to the db module: the one connection a StateStore handle shares,
// with its lock and its cache of reused queries.
#pragma once

#include <array>
#include <initializer_list>
#include <mutex>
#include <string_view>

#include "db/sqlite_handle.h"

namespace vx::sqlite {

// The queries kept prepared for the connection's whole life.
enum class CachedQuery { ByPath, ByRemoteId, Pending, Upsert };

struct Connection {
  explicit Connection(ConnectionPtr handle) : db(std::move(handle)) {}

  // Guards everything below; held for a whole operation.
  std::mutex mutex;
  ConnectionPtr db;
  // Declared after `db` so the statements are finalized before it closes.
  std::array<StatementPtr, 4> cache;

  // The cached statement for `query`, prepared on first use.
  // REQUIRES: `mutex` held.
  SyncResult<sqlite3_stmt*> cached(CachedQuery query);
};

// Prepares `sql`, binds `texts` to ?1, ?2, ... and runs it once under the
// connection's lock. The number of rows changed is not checked: a missing
// row is not an error.
SyncResult<void> write(Connection& connection, const char* sql,
                       std::initializer_list<std::string_view> texts);

}  // namespace vx::sqlite
