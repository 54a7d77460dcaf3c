// Uploads: registration, receipt of the bytes, and completion.
#include "crypto.h"
#include "file_catalog.h"

namespace vx::devserver {

// Settles which file id the upload belongs to, in this order: the live file of that name, then the
// id an open upload of the same name has reserved, then a fresh random one. Lookup and insert
// share one write transaction, so the id found still holds when the row is stored.
UploadTicket FileCatalog::begin_upload(const std::string& user_id, const NewContent& content,
                                       std::int64_t expires_at) {
  auto db = db_.write();
  Transaction tx(db);
  UploadTicket ticket;
  auto live = db.prepare(
      "SELECT id, checksum, file_size FROM files "
      "WHERE user_id = ?1 AND file_name = ?2 AND deleted = 0");
  if (live.bind(1, user_id).bind(2, content.file_name).step()) {
    ticket.file_id = live.text(0);
    // Both checksum and size must match; a live file without a checksum never does. Nothing has
    // been written at this point, so the method can leave without a commit, and the unset
    // `upload_id` tells the caller that no bytes are needed.
    if (live.optional_text(1) == content.checksum && live.integer(2) == content.file_size) {
      return ticket;
    }
  } else {
    // Ids that already have a row in `files` are excluded. Tombstones keep their row, so a deleted
    // file's id is not handed out again for a new file of the same name.
    auto reserved = db.prepare(
        "SELECT file_id FROM uploads WHERE user_id = ?1 AND file_name = ?2 AND completed = 0 "
        "AND file_id NOT IN (SELECT id FROM files) ORDER BY rowid DESC LIMIT 1");
    ticket.file_id = reserved.bind(1, user_id).bind(2, content.file_name).step()
                         ? reserved.text(0)
                         : "file_" + random_hex(8);
  }
  ticket.upload_id = "up_" + random_hex(12);
  db.prepare(
        "INSERT INTO uploads (id, user_id, file_id, file_name, file_size, file_type, checksum, "
        "expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, *ticket.upload_id)
      .bind(2, user_id)
      .bind(3, ticket.file_id)
      .bind(4, content.file_name)
      .bind(5, content.file_size)
      .bind(6, content.file_type)
      .bind(7, content.checksum)
      .bind(8, expires_at)
      .run();
  tx.commit();
  return ticket;
}

// Completed and expired uploads are returned as well; a caller has to look at `completed` and
// `expires_at` itself.
std::optional<PendingUpload> FileCatalog::pending_upload(const std::string& upload_id) {
  auto db = db_.read();
  auto row = db.prepare(
      "SELECT id, user_id, file_id, file_name, file_size, file_type, checksum, expires_at, "
      "completed FROM uploads WHERE id = ?1");
  if (!row.bind(1, upload_id).step())
    return std::nullopt;
  return PendingUpload{
      row.text(0),    row.text(1),
      row.text(2),    NewContent{row.text(3), row.integer(4), row.text(5), row.text(6)},
      row.integer(7), row.integer(8) != 0};
}

// Numbers uploads by receipt, not by registration. If A is registered before B but B's bytes
// arrive first, B gets 1 and A gets 2, so `complete` picks A. An unknown id updates no row.
void FileCatalog::mark_received(const std::string& upload_id) {
  auto db = db_.write();
  db.prepare(
        "UPDATE uploads SET received_seq = (SELECT COALESCE(MAX(received_seq), 0) + 1 FROM "
        "uploads) WHERE id = ?1")
      .bind(1, upload_id)
      .run();
}

CompleteResult FileCatalog::complete(const std::string& user_id, const std::string& file_id,
                                     std::vector<std::string>& unused_blobs) {
  auto db = db_.write();
  Transaction tx(db);
  auto newest = db.prepare(
      "SELECT id, file_name, file_size, file_type, checksum, received_seq FROM uploads "
      "WHERE user_id = ?1 AND file_id = ?2 AND completed = 0 AND received_seq IS NOT NULL "
      "ORDER BY received_seq DESC LIMIT 1");
  if (!newest.bind(1, user_id).bind(2, file_id).step()) {
    // A repeated completion (its first answer lost) finds its upload done.
    auto any = db.prepare("SELECT MAX(completed) FROM uploads WHERE user_id = ?1 AND file_id = ?2");
    // MAX without GROUP BY yields one row even when nothing matches, so the result of `step` needs
    // no check. NULL then means that no upload was registered for this user and file.
    any.bind(1, user_id).bind(2, file_id).step();
    if (any.is_null(0))
      return CompleteResult::UnknownFile;
    return any.integer(0) != 0 ? CompleteResult::AlreadyCommitted : CompleteResult::NotReceived;
  }
  const std::string upload_id = newest.text(0);
  const NewContent content{newest.text(1), newest.integer(2), newest.text(3), newest.text(4)};

  auto file = db.prepare("SELECT deleted FROM files WHERE id = ?1");
  if (file.bind(1, file_id).step()) {
    if (file.integer(0) != 0)
      return CompleteResult::FileDeleted;
  } else {
    auto taken =
        db.prepare("SELECT 1 FROM files WHERE user_id = ?1 AND file_name = ?2 AND deleted = 0");
    if (taken.bind(1, user_id).bind(2, content.file_name).step())
      return CompleteResult::NameTaken;
  }
  // The upload's id doubles as the blob id of the content.
  write_content(db, user_id, file_id, content, upload_id, unused_blobs);

  // Older received uploads of this file are superseded: never committed later.
  auto older = db.prepare(
      "SELECT id FROM uploads WHERE file_id = ?1 AND completed = 0 AND received_seq IS NOT NULL "
      "AND id != ?2");
  older.bind(1, file_id).bind(2, upload_id);
  while (older.step())
    unused_blobs.push_back(older.text(0));
  // Closes the committed upload and the superseded ones together, so it must follow the query
  // above, which looks for open rows. An upload whose bytes have not arrived has no
  // `received_seq`; it stays open and can be completed later.
  db.prepare(
        "UPDATE uploads SET completed = 1 WHERE file_id = ?1 AND received_seq IS NOT NULL "
        "AND completed = 0")
      .bind(1, file_id)
      .run();
  tx.commit();
  return CompleteResult::Committed;
}

}  // namespace vx::devserver
