// Internal to the db module: typed reads of the current row's columns. Each
// read accepts exactly one SQLite storage class (plus NULL for the optional
// forms) and reports anything else as a Database type error.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "error/sync_error.h"

namespace vx::sqlite {

SyncResult<std::string> text_at(sqlite3_stmt* stmt, int column);
SyncResult<std::optional<std::string>> optional_text_at(sqlite3_stmt* stmt, int column);
SyncResult<std::int64_t> integer_at(sqlite3_stmt* stmt, int column);
SyncResult<std::optional<std::int64_t>> optional_integer_at(sqlite3_stmt* stmt, int column);
// An INTEGER that must fit a signed 32-bit integer.
SyncResult<std::int32_t> int32_at(sqlite3_stmt* stmt, int column);
// An INTEGER: any non-zero value is true.
SyncResult<bool> bool_at(sqlite3_stmt* stmt, int column);

}  // namespace vx::sqlite
