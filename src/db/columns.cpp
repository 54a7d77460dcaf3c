/*
 * Reads typed values from the row a statement stands on. Each reader checks the storage class
 * before it fetches, because SQLite would otherwise convert silently, for instance text to a
 * number. The optional readers handle NULL and pass the rest to the strict ones, and the narrower
 * integer readers build on the 64-bit one.
 */
#include "db/columns.h"

#include <fmt/format.h>

#include <limits>
#include <string_view>

namespace vx::sqlite {
namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

// Takes the class and name from the statement, so it must run while the row is still current and
// before any fetch converts the column.
SyncError type_error(sqlite3_stmt* stmt, int column) {
  return SyncError::database(fmt::format("invalid column type {} at index {}, name: {}",
                                         storage_class_name(sqlite3_column_type(stmt, column)),
                                         column, sqlite3_column_name(stmt, column)));
}

bool is_null(sqlite3_stmt* stmt, int column) {
  return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

}  // namespace

SyncResult<std::string> text_at(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) {
    return err(type_error(stmt, column));
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  // Asked after the text call, so it counts the bytes of the UTF-8 form. Using this length keeps
  // text with embedded zero bytes whole.
  const int size = sqlite3_column_bytes(stmt, column);
  return std::string(data != nullptr ? data : "", static_cast<std::size_t>(size));
}

SyncResult<std::optional<std::string>> optional_text_at(sqlite3_stmt* stmt, int column) {
  if (is_null(stmt, column)) {
    return std::optional<std::string>();
  }
  VX_TRY_ASSIGN(std::string text, text_at(stmt, column));
  return std::optional<std::string>(std::move(text));
}

// A REAL is refused even when it is whole: 3.0 gives an error, not 3. NULL is refused too.
SyncResult<std::int64_t> integer_at(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) {
    return err(type_error(stmt, column));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
}

SyncResult<std::optional<std::int64_t>> optional_integer_at(sqlite3_stmt* stmt, int column) {
  if (is_null(stmt, column)) {
    return std::optional<std::int64_t>();
  }
  VX_TRY_ASSIGN(std::int64_t value, integer_at(stmt, column));
  return std::optional<std::int64_t>(value);
}

SyncResult<std::int32_t> int32_at(sqlite3_stmt* stmt, int column) {
  VX_TRY_ASSIGN(std::int64_t value, integer_at(stmt, column));
  // Checked before the cast, which would change the value: 2147483647 passes and 2147483648 is an
  // error.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return err(SyncError::database(fmt::format("integer {} out of range at index {}, name: {}",
                                               value, column, sqlite3_column_name(stmt, column))));
  }
  return static_cast<std::int32_t>(value);
}

// Zero is false, while 1 and -1 are both true; NULL is an error, not false.
SyncResult<bool> bool_at(sqlite3_stmt* stmt, int column) {
  VX_TRY_ASSIGN(std::int64_t value, integer_at(stmt, column));
  return value != 0;
}

}  // namespace vx::sqlite
