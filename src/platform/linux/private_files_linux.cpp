/*
 * Creates folders and files that only their owner can use, and tightens existing trees to the same
 * modes. Creation leaves what already exists unchanged, so make_private() is the one that alters
 * old entries. It walks down through two functions that call each other: tighten_entry() opens an
 * entry and tighten_folder() calls it back for each name inside. The walk goes on after a failure
 * and reports the first one noted.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/private_files.h"

namespace vx::platform {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

std::error_code last_error() {
  // An errno of 0 would make an error code that tests as success, so EIO stands in for it.
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// Makes the entry `name` of the open folder `parent` private, and what lies
// below it; keeps the first failure in `first`.
void tighten_entry(int parent, const char* name, std::error_code& first);

void tighten_folder(int fd, std::error_code& first) {
  // Done before the walk: opening entries below needs the owner's search bit, which a folder of
  // mode 0600 lacks until now.
  if (::fchmod(fd, kPrivateFolder) != 0 && !first) {
    first = last_error();
  }
  // From here the listing owns `fd` and closes it; only a failed fdopendir() leaves that to this
  // function.
  std::unique_ptr<DIR, CloseListing> listing(::fdopendir(fd));
  if (!listing) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      tighten_entry(::dirfd(listing.get()), entry->d_name, first);
    }
  }
}

void tighten_entry(int parent, const char* name, std::error_code& first) {
  // Opened without following a link, so a link never leads the change out.
  errno = 0;
  const int fd = ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP is a link, left alone, and ENOENT an entry that vanished since it was listed; neither
    // counts as a failure.
    if (errno != ELOOP && errno != ENOENT && !first) {
      first = last_error();
    }
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    tighten_folder(fd, first);  // takes the descriptor over
    return;
  }
  if (S_ISREG(info.st_mode) && ::fchmod(fd, kPrivateFile) != 0 && !first) {
    first = last_error();
  }
  ::close(fd);
}

}  // namespace

Result<void, std::error_code> create_private_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  // Ends the recursion: for a relative "a/b" the parents are "a" and then the empty path.
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) {
    return {};
  }
  const auto parent = folder.parent_path();
  // The root is its own parent, so without this test the recursion would not end there.
  if (parent != folder) {
    VX_TRY(create_private_folders(parent));
  }
  errno = 0;
  if (::mkdir(folder.c_str(), kPrivateFolder) != 0) {
    if (errno != EEXIST) {
      return err(last_error());
    }
    // Also reached for "a/b/": its parent path is "a/b", which the recursive call has just made.
    if (std::filesystem::is_directory(folder, ec)) {
      return {};  // made meanwhile by someone else
    }
    return err(std::make_error_code(std::errc::not_a_directory));
  }
  // The process's umask may have taken the owner's bits as well.
  if (::chmod(folder.c_str(), kPrivateFolder) != 0) {
    return err(last_error());
  }
  return {};
}

Result<void, std::error_code> create_private_file(const std::filesystem::path& file) {
  errno = 0;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (fd < 0) {
    // O_EXCL makes the existence test and the creation one step; an existing file keeps its
    // content and mode.
    if (errno == EEXIST) {
      return {};
    }
    return err(last_error());
  }
  const bool ok = ::fchmod(fd, kPrivateFile) == 0;
  // Taken before close(), which may overwrite errno.
  const std::error_code failure = ok ? std::error_code() : last_error();
  ::close(fd);
  if (!ok) {
    return err(failure);
  }
  return {};
}

Result<void, std::error_code> make_private(const std::filesystem::path& path) {
  std::error_code first;
  tighten_entry(AT_FDCWD, path.c_str(), first);
  if (first) {
    return err(first);
  }
  return {};
}

}  // namespace vx::platform
