// What each account holds: its files, their change feed and the uploads in
// flight. Every change of a file takes the next number of one sequence;
// deleted files stay as tombstones so the feed can report them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// A file as a walk over the rows meets it: the views hold until the walk
// moves on, so a catalog of any size is never copied whole.
struct FileView {
  std::string_view id;
  std::string_view file_name;
  std::int64_t file_size = 0;
  std::string_view file_type;
  std::optional<std::string_view> checksum;
  std::string_view updated_at;
};
using FileVisitor = std::function<void(const FileView&)>;
using IdVisitor = std::function<void(std::string_view)>;

// Appends the `RemoteFile` record of the file to `out` as JSON text.
void append_remote_file(std::string& out, const FileView& file);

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
enum class RenameResult { Renamed, Unknown, NameTaken };

class FileCatalog {
 public:
  FileCatalog(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Walks the files changed (`changed`) and the ids deleted (`deleted`)
  // after `since`, in the order of their changes and as one commit left
  // them; returns the number of that commit's change, the cursor. Nothing,
  // and no walk, when `since` lies beyond the newest change (a cursor this
  // server never gave).
  std::optional<std::int64_t> changes_since(const std::string& user_id, std::int64_t since,
                                            const FileVisitor& changed, const IdVisitor& deleted);
  std::optional<FileRecord> live_file(const std::string& user_id, const std::string& id);
  // Walks the live files in name order.
  void live_files(const std::string& user_id, const FileVisitor& each);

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
  // Gives the live file `id` the name `file_name`, keeping its id and
  // content (admin: a rename made on the service itself). The feed reports
  // it as a change of that id under its new name.
  RenameResult rename(const std::string& user_id, const std::string& id,
                      const std::string& file_name);

 private:
  void write_content(WriteSession& db, const std::string& user_id, const std::string& file_id,
                     const NewContent& content, const std::string& blob_id,
                     std::vector<std::string>& unused_blobs);

  Database& db_;
  const Clock& clock_;
};

}  // namespace vx::devserver
