#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_walk.h"
#include "platform/linux/stat_metadata.h"
#include "platform/walk_order.h"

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

struct ListedEntry {
  std::string name;
  bool is_folder = false;
};

// The entries of the listing that may be regular files or folders (links,
// devices, pipes and sockets left out), in walk order.
std::vector<ListedEntry> sorted_entries(DIR* listing, const Walk& walk) {
  std::vector<ListedEntry> entries;
  while (const dirent* entry = ::readdir(listing)) {
    if (walk.stopped()) {
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const unsigned char type = entry->d_type;
    if (type == DT_DIR || type == DT_REG) {
      entries.push_back({std::string(name), type == DT_DIR});
    } else if (type == DT_UNKNOWN) {
      // Some file systems report no type: ask for it.
      struct stat info {};
      const bool is_folder =
          ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(info.st_mode);
      entries.push_back({std::string(name), is_folder});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return walks_before({a.name, a.is_folder}, {b.name, b.is_folder});
  });
  return entries;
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
  for (const ListedEntry& entry : sorted_entries(listing.get(), walk)) {
    if (walk.stopped()) {
      return;
    }
    if (entry.is_folder) {
      walk_subfolder(fd, entry.name.c_str(), folder, walk);
      continue;
    }
    // The entry may have changed since it was listed: a file may now be a
    // link or a folder, which is not visited as a file.
    struct stat info {};
    if (::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {  // a file gone meanwhile is not there to visit
        walk.visit({folder, entry.name}, err(std::error_code(errno, std::generic_category())));
      }
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      walk.visit({folder, entry.name}, metadata_of(info));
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
