// The file table and its change feed; uploads are in file_uploads.cpp.
#include "file_catalog.h"

#include "crypto.h"

namespace vx::devserver {
namespace {

// Their first seven columns are the ones read_file and view_file read.
constexpr const char* kFeedSql =
    "SELECT id, file_name, file_size, file_type, checksum, blob_id, updated_at, deleted "
    "FROM files WHERE user_id = ?1 AND seq > ?2 ORDER BY seq";
// Deleted files stay in the table as rows with deleted = 1, so lookups of live files must exclude
// them.
constexpr const char* kLiveFileSql =
    "SELECT id, file_name, file_size, file_type, checksum, blob_id, updated_at "
    "FROM files WHERE user_id = ?1 AND id = ?2 AND deleted = 0";
constexpr const char* kLiveFilesSql =
    "SELECT id, file_name, file_size, file_type, checksum, blob_id, updated_at "
    "FROM files WHERE user_id = ?1 AND deleted = 0 ORDER BY file_name";

FileRecord read_file(const Statement& row) {
  return FileRecord{row.text(0),          row.text(1),          row.integer(2), row.text(3),
                    row.optional_text(4), row.optional_text(5), row.text(6)};
}

FileView view_file(const Statement& row) {
  // The checksum starts empty and is set below only if the column is not NULL. Column 5, the blob
  // id, is not part of the view. The texts point into the current row, so a visitor must copy what
  // it keeps before the next step().
  FileView file{row.text_view(0), row.text_view(1), row.integer(2),
                row.text_view(3), std::nullopt,     row.text_view(6)};
  if (!row.is_null(4))
    file.checksum = row.text_view(4);
  return file;
}

// The number of the newest change (0 before the first one).
template <class Session>
std::int64_t newest_seq(Session& db) {
  // The maximum runs over all users, so they share one sequence. An aggregate yields a row even
  // for an empty table, and COALESCE turns its NULL into 0.
  auto row = db.prepare("SELECT COALESCE(MAX(seq), 0) FROM files");
  row.step();
  return row.integer(0);
}

}  // namespace

// Members in the order a JSON document of the record would print them.
void append_remote_file(std::string& out, const FileView& file) {
  // The keys are in alphabetical order, as a json object sorts them. A member added here has to be
  // added to remote_file_json as well, or the two forms will differ.
  out += "{\"checksum\":";
  if (file.checksum)
    append_json_string(out, *file.checksum);
  else
    out += "null";
  out += ",\"file_name\":";
  append_json_string(out, file.file_name);
  out += ",\"file_size\":";
  out += std::to_string(file.file_size);
  out += ",\"file_type\":";
  append_json_string(out, file.file_type);
  out += ",\"id\":";
  append_json_string(out, file.id);
  out += ",\"updated_at\":";
  append_json_string(out, file.updated_at);
  out += '}';
}

json remote_file_json(const FileRecord& file) {
  json j = json::object();
  j["id"] = file.id;
  j["file_name"] = file.file_name;
  j["file_size"] = file.file_size;
  j["file_type"] = file.file_type;
  j["checksum"] = file.checksum ? json(*file.checksum) : json(nullptr);
  j["updated_at"] = file.updated_at;
  return j;
}

std::optional<std::int64_t> FileCatalog::changes_since(const std::string& user_id,
                                                       std::int64_t since,
                                                       const FileVisitor& changed,
                                                       const IdVisitor& deleted) {
  auto db = db_.read();
  // Taken before the rows are read: a change that slipped in between would be reported again next
  // time rather than missed.
  const std::int64_t cursor = newest_seq(db);
  // A number above the newest change was never given out by this table, so no feed can be built
  // from it and the caller gets nothing instead of an empty list.
  if (since > cursor)
    return std::nullopt;
  auto row = db.prepare(kFeedSql);
  row.bind(1, user_id).bind(2, since);
  // Each file has one row holding only its latest seq, so a file changed at 3 and again at 9
  // appears once, at 9. If another user made change 10, the cursor returned is still 10.
  while (row.step()) {
    if (row.integer(7) != 0) {
      deleted(row.text_view(0));
    } else {
      changed(view_file(row));
    }
  }
  return cursor;
}

std::optional<FileRecord> FileCatalog::live_file(const std::string& user_id,
                                                 const std::string& id) {
  auto db = db_.read();
  auto row = db.prepare(kLiveFileSql);
  if (!row.bind(1, user_id).bind(2, id).step())
    return std::nullopt;
  return read_file(row);
}

void FileCatalog::live_files(const std::string& user_id, const FileVisitor& each) {
  auto db = db_.read();
  auto row = db.prepare(kLiveFilesSql);
  row.bind(1, user_id);
  while (row.step())
    each(view_file(row));
}

void FileCatalog::write_content(WriteSession& db, const std::string& user_id,
                                const std::string& file_id, const NewContent& content,
                                const std::string& blob_id,
                                std::vector<std::string>& unused_blobs) {
  // The old blob id has to be read before the upsert overwrites it. It is only noted here: the
  // blob may be removed from disk once the change is committed, since a rollback would leave the
  // row pointing at it.
  auto old = db.prepare("SELECT blob_id FROM files WHERE id = ?1 AND blob_id IS NOT NULL");
  if (old.bind(1, file_id).step())
    unused_blobs.push_back(old.text(0));
  // A rewrite takes a new number too, which moves the file to the end of the feed for clients that
  // already saw it.
  const std::int64_t seq = newest_seq(db) + 1;
  db.prepare(
        "INSERT INTO files (id, user_id, file_name, file_size, file_type, checksum, blob_id, "
        "updated_at, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(id) DO UPDATE SET file_size = ?4, file_type = ?5, checksum = ?6, "
        "blob_id = ?7, updated_at = ?8, seq = ?9")
      .bind(1, file_id)
      .bind(2, user_id)
      .bind(3, content.file_name)
      .bind(4, content.file_size)
      .bind(5, content.file_type)
      .bind(6, content.checksum)
      .bind(7, blob_id)
      .bind(8, format_utc(clock_.now_secs()))
      .bind(9, seq)
      .run();
}

FileRecord FileCatalog::put(const std::string& user_id, const NewContent& content,
                            const std::string& blob_id, std::vector<std::string>& unused_blobs) {
  std::string file_id;
  {
    auto db = db_.write();
    Transaction tx(db);
    // Uploading under the name of a live file replaces its content and keeps its id. A deleted
    // file of that name is not revived: the upload gets a new id, "file_" and 16 hex digits.
    auto existing =
        db.prepare("SELECT id FROM files WHERE user_id = ?1 AND file_name = ?2 AND deleted = 0");
    file_id = existing.bind(1, user_id).bind(2, content.file_name).step() ? existing.text(0)
                                                                          : "file_" + random_hex(8);
    write_content(db, user_id, file_id, content, blob_id, unused_blobs);
    tx.commit();
  }
  return *live_file(user_id, file_id);
}

DeleteResult FileCatalog::remove(const std::string& user_id, const std::string& id,
                                 std::vector<std::string>& unused_blobs) {
  auto db = db_.write();
  Transaction tx(db);
  auto row = db.prepare("SELECT deleted, blob_id FROM files WHERE user_id = ?1 AND id = ?2");
  if (!row.bind(1, user_id).bind(2, id).step())
    return DeleteResult::Unknown;
  // A second delete takes no new number, so the deletion is not announced again. An id that
  // belongs to another user was already answered as Unknown above.
  if (row.integer(0) != 0)
    return DeleteResult::AlreadyDeleted;
  if (!row.is_null(1))
    unused_blobs.push_back(row.text(1));
  const std::int64_t seq = newest_seq(db) + 1;
  // The row remains as a marker so that changes_since can report the deletion. Its blob_id is
  // cleared because the blob is now handed to the caller as unused.
  db.prepare(
        "UPDATE files SET deleted = 1, blob_id = NULL, updated_at = ?2, seq = ?3 WHERE id = ?1")
      .bind(1, id)
      .bind(2, format_utc(clock_.now_secs()))
      .bind(3, seq)
      .run();
  tx.commit();
  return DeleteResult::Deleted;
}

RenameResult FileCatalog::rename(const std::string& user_id, const std::string& id,
                                 const std::string& file_name) {
  auto db = db_.write();
  Transaction tx(db);
  auto row =
      db.prepare("SELECT file_name FROM files WHERE user_id = ?1 AND id = ?2 AND deleted = 0");
  if (!row.bind(1, user_id).bind(2, id).step())
    return RenameResult::Unknown;
  // This must come before the search for a taken name, which would find the file itself and answer
  // NameTaken. Nothing changes, so no number is used.
  if (row.text(0) == file_name)
    return RenameResult::Renamed;
  auto taken =
      db.prepare("SELECT 1 FROM files WHERE user_id = ?1 AND file_name = ?2 AND deleted = 0");
  // Only live files of the same user block a name; the name of a deleted file is free again.
  if (taken.bind(1, user_id).bind(2, file_name).step())
    return RenameResult::NameTaken;
  const std::int64_t seq = newest_seq(db) + 1;
  // Only the name, time and seq change. The blob is found by its own id, so the stored bytes need
  // not move.
  db.prepare("UPDATE files SET file_name = ?2, updated_at = ?3, seq = ?4 WHERE id = ?1")
      .bind(1, id)
      .bind(2, file_name)
      .bind(3, format_utc(clock_.now_secs()))
      .bind(4, seq)
      .run();
  tx.commit();
  return RenameResult::Renamed;
}

}  // namespace vx::devserver
