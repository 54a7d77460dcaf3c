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
      return select + "FROM sync_state WHERE " + kNotSynced +
             " AND error_count < 5 ORDER BY local_mtime DESC";
    case CachedQuery::Upsert:
      return "INSERT INTO sync_state (relative_path, remote_id, local_checksum, remote_checksum, "
             "local_mtime, local_size, remote_mtime, status, error_count, is_pinned, is_hydrated, "
             "local_mtime_ns, local_inode) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
             "ON CONFLICT(relative_path) DO UPDATE SET "
             "remote_id = excluded.remote_id, local_checksum = excluded.local_checksum, "
             "remote_checksum = excluded.remote_checksum, local_mtime = excluded.local_mtime, "
             "local_size = excluded.local_size, remote_mtime = excluded.remote_mtime, "
             "status = excluded.status, error_count = excluded.error_count, "
             "is_pinned = excluded.is_pinned, is_hydrated = excluded.is_hydrated, "
             "local_mtime_ns = excluded.local_mtime_ns, local_inode = excluded.local_inode";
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
