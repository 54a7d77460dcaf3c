// What each account holds: its files, their change feed and the uploads in
// flight. Every change of a file takes the next number of one sequence;
// deleted files stay as tombstones so the feed can report them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "json_body.h"
#include "sqlite_db.h"

namespace vx::devserver {

struct FileRecord {
  std::string id;
  std::string file_name;
  std::int64_t file_size = 0;
  std::string file_type;
  std::optional<std::string> checksum;
  std::optional<std::string> blob_id;
  std::string updated_at;
};

// The `RemoteFile` record of the API.
json remote_file_json(const FileRecord& file);

struct Delta {
  std::vector<FileRecord> changed;
  std::vector<std::string> deleted_ids;
  std::int64_t cursor = 0;
};

struct NewContent {
  std::string file_name;
  std::int64_t file_size = 0;
  std::string file_type;
  std::string checksum;
};

struct UploadTicket {
  std::string file_id;
  std::optional<std::string> upload_id;  // nothing: identical content is held already
};

struct PendingUpload {
  std::string id;
  std::string user_id;
  std::string file_id;
  NewContent content;
  std::int64_t expires_at = 0;
  bool completed = false;
};

enum class CompleteResult {
  Committed,
  AlreadyCommitted,
  NotReceived,
  UnknownFile,
  FileDeleted,
  NameTaken
};
enum class DeleteResult { Deleted, AlreadyDeleted, Unknown };

class FileCatalog {
 public:
  FileCatalog(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Files changed and ids deleted after `since`; nothing when `since` lies
  // beyond the newest change (a cursor this server never gave).
  std::optional<Delta> changes_since(const std::string& user_id, std::int64_t since);
  std::optional<FileRecord> live_file(const std::string& user_id, const std::string& id);
  std::vector<FileRecord> live_files(const std::string& user_id);

  // The file keeps its id when one of that name exists; uploads of a new name
  // in flight at the same time share one id.
  UploadTicket begin_upload(const std::string& user_id, const NewContent& content,
                            std::int64_t expires_at);
  std::optional<PendingUpload> pending_upload(const std::string& upload_id);
  void mark_received(const std::string& upload_id);
  // Makes the newest received upload of the file its content. Blobs no longer
  // referenced are appended to `unused_blobs`.
  CompleteResult complete(const std::string& user_id, const std::string& file_id,
                          std::vector<std::string>& unused_blobs);

  // Stores content directly (admin), creating or replacing the file by name.
  FileRecord put(const std::string& user_id, const NewContent& content, const std::string& blob_id,
                 std::vector<std::string>& unused_blobs);
  DeleteResult remove(const std::string& user_id, const std::string& id,
                      std::vector<std::string>& unused_blobs);

 private:
  void write_content(WriteSession& db, const std::string& user_id, const std::string& file_id,
                     const NewContent& content, const std::string& blob_id,
                     std::vector<std::string>& unused_blobs);

  Database& db_;
  const Clock& clock_;
};

}  // namespace vx::devserver
