#include "db/connection.h"

#include <string>

#include "db/record_columns.h"

namespace vx::sqlite {
namespace {

std::string query_text(CachedQuery query) {
  const std::string select = std::string("SELECT ") + kRecordColumns + " ";
  switch (query) {
    case CachedQuery::ByPath:
      return select + "FROM sync_state WHERE relative_path = ?1";
    case CachedQuery::ByRemoteId:
      return select + "FROM sync_state WHERE remote_id = ?1";
    case CachedQuery::Pending:
      return select +
             "FROM sync_state WHERE status != 'synced' AND error_count < 5 "
             "ORDER BY local_mtime DESC";
  }
  return {};
}

}  // namespace

SyncResult<sqlite3_stmt*> Connection::cached(CachedQuery query) {
  StatementPtr& slot = cache[static_cast<std::size_t>(query)];
  if (!slot) {
    VX_TRY_ASSIGN(slot, prepare(db.get(), query_text(query), /*persistent=*/true));
  }
  return slot.get();
}

SyncResult<void> write(Connection& connection, const char* sql,
                       std::initializer_list<std::string_view> texts) {
  std::lock_guard lock(connection.mutex);
  VX_TRY_ASSIGN(auto stmt, prepare(connection.db.get(), sql));
  int index = 1;
  for (std::string_view text : texts) {
    VX_TRY(bind_text(stmt.get(), index++, text));
  }
  return run(stmt.get());
}

}  // namespace vx::sqlite
