/*
 * Turns a filesystem path into the text that StateStore::open passes to SQLite, refusing a path
 * whose text SQLite could not take whole.
 */
#include "db/database_path.h"

#include <optional>
#include <string>

#include "text/path_text.h"

namespace vx::sqlite {

SyncResult<std::string> database_path_text(const std::filesystem::path& path) {
  std::optional<std::string> text = path_utf8(path);
  if (!text) {
    return err(SyncError::database("database path is not valid UTF-8"));
  }
  if (text->find('\0') != std::string::npos) {
    return err(SyncError::database("database path contains a NUL character"));
  }
  // The optional is local, so its string can be moved out.
  return std::move(*text);
}

}  // namespace vx::sqlite
