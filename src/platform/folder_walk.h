// A recursive walk over a folder tree that never follows symbolic links and
// reads each regular file's metadata on the way: from the listing itself
// where the OS provides it, otherwise with one request relative to the open
// folder, so a large tree costs no lookup of every file's full path.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "error/result.h"
#include "platform/file_metadata.h"

namespace vx::platform {

// A regular file as the walk visits it. Its folder's path is made once for
// all of that folder's files, so a visit builds no path of its own.
struct WalkedFile {
  const std::filesystem::path& folder;
  const std::filesystem::path::string_type& name;  // as the OS spells it

  std::filesystem::path path() const { return folder / name; }
};

using FolderWalkVisitor = std::function<void(
    const WalkedFile& file, const Result<FileMetadata, std::error_code>& metadata)>;

// Calls `visit` for every regular file below `root` (`root` itself may be a
// link to a folder), depth first, each folder's entries in walk order
// (walk_order.h): the files come in the byte order of their paths relative
// to `root`. Symbolic links below `root`, to files or folders,
// are neither followed nor visited. A folder that cannot be opened (access
// denied, vanished meanwhile) is skipped silently, as is a file that vanished
// after it was listed; a listed file whose metadata cannot be read is
// visited with the error. The walk ends early
// once `stop_requested` (if given) answers true; it is asked before each
// entry.
void walk_regular_files(const std::filesystem::path& root, const FolderWalkVisitor& visit,
                        const std::function<bool()>& stop_requested = nullptr);

}  // namespace vx::platform
