#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/folder_walk.h"
#include "platform/linux/stat_metadata.h"

namespace vx::platform {
namespace {

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

struct Walk {
  const FolderWalkVisitor& visit;
  const std::function<bool()>& stop_requested;

  bool stopped() const { return stop_requested && stop_requested(); }
};

void walk_folder(int folder_fd, const std::filesystem::path& folder, const Walk& walk);

// The entry `name` of the open folder `parent_fd` is a folder: walk it
// unless it is gone or turned into a link meanwhile.
void walk_subfolder(int parent_fd, const char* name, const std::filesystem::path& parent,
                    const Walk& walk) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    walk_folder(fd, parent / name, walk);
  }
}

// Walks the open folder `folder_fd` (taken over and closed here) that
// `folder` names.
void walk_folder(int folder_fd, const std::filesystem::path& folder, const Walk& walk) {
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(folder_fd));
  if (!listing) {
    ::close(folder_fd);
    return;
  }
  const int fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if (walk.stopped()) {
      return;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const unsigned char type = entry->d_type;
    if (type == DT_DIR) {
      walk_subfolder(fd, entry->d_name, folder, walk);
      continue;
    }
    if (type != DT_REG && type != DT_UNKNOWN) {
      continue;  // links, devices, pipes, sockets
    }
    // The type the listing reported is confirmed: the entry may have
    // changed since, and some file systems report none.
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const std::error_code failure(errno, std::generic_category());
      if (type == DT_REG) {
        walk.visit(folder / entry->d_name, err(failure));
      }
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      walk.visit(folder / entry->d_name, metadata_of(info));
    } else if (S_ISDIR(info.st_mode)) {
      walk_subfolder(fd, entry->d_name, folder, walk);
    }
  }
}

}  // namespace

void walk_regular_files(const std::filesystem::path& root, const FolderWalkVisitor& visit,
                        const std::function<bool()>& stop_requested) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    walk_folder(fd, root, Walk{visit, stop_requested});
  }
}

}  // namespace vx::platform
