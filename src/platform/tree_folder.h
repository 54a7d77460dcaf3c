// Folders reached inside a tree without following links. A user may put a
// link inside the sync folder (Photos -> ~/Pictures); whatever the engine
// creates, replaces, moves or removes goes through a TreeFolder, so none of
// it can land outside the tree through such a link.
//
// Names are single path components (no separator). A TreeFolder keeps its
// folder open: a folder renamed meanwhile is still the one it means.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "error/result.h"
#include "platform/file_metadata.h"

namespace vx::platform {

// What a folder entry is, seen without following it.
enum class EntryKind { Missing, File, Folder, Link, Other };

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  FileMetadata metadata;  // for a File only
};

// A file being written. Closed when destroyed; move-only.
class NewFile {
 public:
  struct Handle;
  explicit NewFile(std::unique_ptr<Handle> handle);
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  ~NewFile();

  // Appends all of `bytes`.
  Result<void, std::error_code> write(std::string_view bytes);
  // Closes the file and answers what was written as the open handle saw it
  // just before (so a later change at its name cannot leak in).
  // REQUIRES: called at most once.
  Result<FileMetadata, std::error_code> close();

 private:
  std::unique_ptr<Handle> handle_;
};

// A regular file open for reading. Closed when destroyed; move-only.
class OpenedFile {
 public:
  struct Handle;
  explicit OpenedFile(std::unique_ptr<Handle> handle);
  OpenedFile(OpenedFile&&) noexcept;
  OpenedFile& operator=(OpenedFile&&) noexcept;
  ~OpenedFile();

  // Reads up to buffer.size() bytes from where the last read ended; 0 at
  // the end of the file.
  Result<std::size_t, std::error_code> read(std::span<char> buffer);
  // The file as the open handle sees it now (a later change at its name
  // does not leak in).
  Result<FileMetadata, std::error_code> metadata() const;

 private:
  std::unique_ptr<Handle> handle_;
};

enum class ExistingTarget { Replace, Keep };

class TreeFolder {
 public:
  struct Handle;

  // The folder `components` below `root`. `root` itself may be a link (the
  // sync folder may be one); below it, each component is opened in turn and
  // never followed when it is a link. With `create`, missing folders are
  // made. Fails with too_many_symbolic_link_levels when a component is a
  // link (or a junction), not_a_directory when it is something else that is
  // no folder, no_such_file_or_directory when it is missing and not created.
  static Result<TreeFolder, std::error_code> open(
      const std::filesystem::path& root, const std::vector<std::filesystem::path>& components,
      bool create);

  TreeFolder(TreeFolder&&) noexcept;
  TreeFolder& operator=(TreeFolder&&) noexcept;
  ~TreeFolder();

  // What `name` is; Missing when nothing has that name.
  Result<EntryInfo, std::error_code> entry(const std::filesystem::path& name) const;

  // The regular file `name`, open for reading while other programs go on
  // reading, writing, renaming and deleting it. Fails with
  // too_many_symbolic_link_levels when `name` is a link (never followed),
  // is_a_directory for a folder, not_supported for anything else that is no
  // regular file, no_such_file_or_directory when nothing has that name.
  Result<OpenedFile, std::error_code> open_file(const std::filesystem::path& name) const;

  // A new empty file `name` to write. A file or link already there is
  // removed first (a link as itself); a folder there makes this fail.
  Result<NewFile, std::error_code> create_file(const std::filesystem::path& name) const;

  // Moves the entry `name` (a link as itself) to `to_name` in `to`. With
  // Keep, fails with file_exists when anything has that name, leaving both
  // untouched; the check and the move are one step where the file system
  // allows it. With Replace, a file or link there is replaced.
  Result<void, std::error_code> move(const std::filesystem::path& name, const TreeFolder& to,
                                     const std::filesystem::path& to_name,
                                     ExistingTarget existing) const;

  // Removes the file or link `name`; a folder is never removed.
  Result<void, std::error_code> remove_file(const std::filesystem::path& name) const;

  // Removes the folder `name` when it holds no file: nothing inside but
  // folders that hold no file either, which go with it, deepest first.
  // Nothing is followed. Fails with directory_not_empty when a file, a link
  // or anything else is inside (every folder stays; a folder that fills
  // meanwhile stays too, as only empty folders are ever removed),
  // too_many_symbolic_link_levels when `name` is a link, not_a_directory
  // when it is something else.
  Result<void, std::error_code> remove_empty_folder(const std::filesystem::path& name) const;

 private:
  explicit TreeFolder(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace vx::platform
