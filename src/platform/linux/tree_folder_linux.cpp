/*
 * Reads, creates, moves and removes entries below a root folder through open folder descriptors
 * instead of full paths. TreeFolder::open() walks down one component at a time and refuses links
 * on the way; the folder it returns then serves the other operations, relative to the descriptor
 * it holds. A path component renamed or swapped later therefore cannot redirect them. Errors
 * travel as error codes taken from errno, so last_error() has to run before any other call that
 * may change it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/stat_metadata.h"
#include "platform/tree_folder.h"

namespace vx::platform {
namespace {

std::error_code last_error() {
  // A zero errno becomes EIO, because an error code of zero would read as success.
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

// An owned descriptor; -1 when empty.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // The source is emptied before reset() runs, so assigning an object to itself keeps its
    // descriptor: release() leaves -1, reset() closes nothing and puts the number back.
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(-1); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// O_NOFOLLOW guards only the last part of a path, so `name` must be a single component.
Fd open_subfolder(int parent, const char* name) {
  return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Why `name` in `parent` could not be opened as a folder: a link is named as
// such whatever errno the open chose (ELOOP or ENOTDIR).
std::error_code open_failure(int parent, const char* name) {
  // Saved first, since the fstatat() below may overwrite errno.
  const std::error_code failure = last_error();
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return failure;
}

// The names in the open folder `fd`, but "." and "..".
Result<std::vector<std::string>, std::error_code> names_in(int fd) {
  errno = 0;
  // Opened anew rather than duplicated: a duplicate would share its read position with `fd`, and
  // closedir() closes whatever descriptor the DIR was given.
  Fd listing(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = listing.get() < 0 ? nullptr : ::fdopendir(listing.get());
  if (dir == nullptr) {
    return err(last_error());
  }
  listing.release();  // the DIR owns it now
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is cleared each round because storing a name may have changed it.
    errno = 0;
  }
  const std::error_code failure = errno != 0 ? last_error() : std::error_code();
  ::closedir(dir);
  if (failure) {
    return err(failure);
  }
  return names;
}

// Checks that the folder `name` of `parent` holds only folders, recursively,
// and with `remove` removes them, deepest first.
Result<void, std::error_code> clear_folder_tree(int parent, const char* name, bool remove) {
  errno = 0;
  Fd folder = open_subfolder(parent, name);
  if (folder.get() < 0) {
    return err(open_failure(parent, name));
  }
  // The listing is complete and closed before anything is removed, so removals cannot disturb it.
  // During the recursion one descriptor per level stays open.
  VX_TRY_ASSIGN(const auto names, names_in(folder.get()));
  for (const auto& entry : names) {
    struct stat info {};
    errno = 0;
    // Links are not followed, so a link to a folder counts as content and stops the walk like a
    // file does.
    if (::fstatat(folder.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        continue;  // gone meanwhile
      }
      return err(last_error());
    }
    if (!S_ISDIR(info.st_mode)) {
      return err(std::make_error_code(std::errc::directory_not_empty));
    }
    VX_TRY(clear_folder_tree(folder.get(), entry.c_str(), remove));
  }
  errno = 0;
  // The system refuses to remove a folder that is not empty, so a file that arrived after the
  // listing is kept and reported as an error.
  if (remove && ::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
    return err(last_error());
  }
  return {};
}

}  // namespace

struct NewFile::Handle {
  Fd fd;
};

struct OpenedFile::Handle {
  Fd fd;
};

struct TreeFolder::Handle {
  Fd fd;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// The special members are defined here, where Handle is complete, because unique_ptr needs that to
// delete it. A moved-from object has no handle and must not be used further.
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

// write() may accept only part of the data: if it takes 4 of 10 bytes, the next round sends the
// remaining 6. After an error, the earlier part may already be in the file.
Result<void, std::error_code> NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t written = ::write(handle_->fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return err(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The metadata must be read while the descriptor is open, but a failure there does not skip the
// close. If both fail, the close error is the one returned.
Result<FileMetadata, std::error_code> NewFile::close() {
  struct stat info {};
  errno = 0;
  const bool stated = ::fstat(handle_->fd.get(), &info) == 0;
  const std::error_code stat_error = stated ? std::error_code() : last_error();
  // The descriptor leaves the handle as it is closed, so the destructor does not close it again.
  // EINTR counts as closed, because Linux has freed the descriptor by then.
  errno = 0;
  // Written data errors (a full disk on NFS, say) may only show here.
  if (::close(handle_->fd.release()) != 0 && errno != EINTR) {
    return err(last_error());
  }
  if (!stated) {
    return err(stat_error);
  }
  return metadata_of(info);
}

OpenedFile::OpenedFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenedFile::OpenedFile(OpenedFile&&) noexcept = default;
OpenedFile& OpenedFile::operator=(OpenedFile&&) noexcept = default;
OpenedFile::~OpenedFile() = default;

// May fill less than the buffer; zero means the end of the file, or an empty buffer.
Result<std::size_t, std::error_code> OpenedFile::read(std::span<char> buffer) {
  for (;;) {
    errno = 0;
    const ssize_t got = ::read(handle_->fd.get(), buffer.data(), buffer.size());
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return err(last_error());
    }
  }
}

// Asks the descriptor, so the answer describes the file being read even if its name now leads to
// another one.
Result<FileMetadata, std::error_code> OpenedFile::metadata() const {
  struct stat info {};
  errno = 0;
  if (::fstat(handle_->fd.get(), &info) != 0) {
    return err(last_error());
  }
  return metadata_of(info);
}

TreeFolder::TreeFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TreeFolder::TreeFolder(TreeFolder&&) noexcept = default;
TreeFolder& TreeFolder::operator=(TreeFolder&&) noexcept = default;
TreeFolder::~TreeFolder() = default;

Result<TreeFolder, std::error_code> TreeFolder::open(
    const std::filesystem::path& root, const std::vector<std::filesystem::path>& components,
    bool create) {
  errno = 0;
  // The root itself may be a link; only the components below it are refused when they are links.
  Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    return err(last_error());
  }
  for (const auto& component : components) {
    const char* name = component.c_str();
    errno = 0;
    Fd next = open_subfolder(folder.get(), name);
    if (next.get() < 0 && errno == ENOENT && create) {
      // EEXIST means someone else made the entry in between. The open that follows decides whether
      // it is a real folder. Folders created here stay even if a later component fails.
      if (::mkdirat(folder.get(), name, 0777) != 0 && errno != EEXIST) {
        return err(last_error());
      }
      errno = 0;
      next = open_subfolder(folder.get(), name);
    }
    if (next.get() < 0) {
      return err(open_failure(folder.get(), name));
    }
    // Closes the parent, so only the deepest folder stays open.
    folder = std::move(next);
  }
  return TreeFolder(std::make_unique<Handle>(Handle{std::move(folder)}));
}

// A missing name is not an error: it yields a default EntryInfo. A link is reported as a link,
// whatever it points to, and only files carry metadata.
Result<EntryInfo, std::error_code> TreeFolder::entry(const std::filesystem::path& name) const {
  struct stat info {};
  errno = 0;
  if (::fstatat(handle_->fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return EntryInfo{};
    }
    return err(last_error());
  }
  if (S_ISREG(info.st_mode)) {
    return EntryInfo{EntryKind::File, metadata_of(info)};
  }
  if (S_ISDIR(info.st_mode)) {
    return EntryInfo{EntryKind::Folder, {}};
  }
  if (S_ISLNK(info.st_mode)) {
    return EntryInfo{EntryKind::Link, {}};
  }
  return EntryInfo{EntryKind::Other, {}};
}

Result<OpenedFile, std::error_code> TreeFolder::open_file(const std::filesystem::path& name) const {
  errno = 0;
  // Not blocking: a named pipe put at the name must not hold the open up.
  Fd file(
      ::openat(handle_->fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    return err(last_error());  // ELOOP for a link
  }
  // The type is checked on the open descriptor, not on the name, so it holds for the very object
  // that will be read.
  struct stat info {};
  errno = 0;
  if (::fstat(file.get(), &info) != 0) {
    return err(last_error());
  }
  if (S_ISDIR(info.st_mode)) {
    return err(std::make_error_code(std::errc::is_a_directory));
  }
  if (!S_ISREG(info.st_mode)) {
    return err(std::make_error_code(std::errc::not_supported));
  }
  // Non-blocking mode was needed only for the open; it is taken off once the file is known to be a
  // regular one.
  const int flags = ::fcntl(file.get(), F_GETFL);
  errno = 0;
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return err(last_error());
  }
  return OpenedFile(std::make_unique<OpenedFile::Handle>(OpenedFile::Handle{std::move(file)}));
}

// Removes the old entry instead of truncating it, so a link at the name goes while its target
// stays, and other hard links keep their content. A folder at the name is an error. The old entry
// is already gone if the creation then fails.
Result<NewFile, std::error_code> TreeFolder::create_file(const std::filesystem::path& name) const {
  const int folder = handle_->fd.get();
  errno = 0;
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
    return err(last_error());
  }
  // Exclusive: whatever appears at the name meanwhile is not written through.
  errno = 0;
  Fd file(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    return err(last_error());
  }
  return NewFile(std::make_unique<NewFile::Handle>(NewFile::Handle{std::move(file)}));
}

Result<void, std::error_code> TreeFolder::move(const std::filesystem::path& name,
                                               const TreeFolder& to,
                                               const std::filesystem::path& to_name,
                                               ExistingTarget existing) const {
  const int from_fd = handle_->fd.get();
  const int to_fd = to.handle_->fd.get();
  errno = 0;
  if (existing == ExistingTarget::Replace) {
    if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
      return err(last_error());
    }
    return {};
  }
  // EINVAL and ENOSYS mean that the file system or the kernel lacks this operation; they alone
  // lead to the fallbacks below.
  if (::renameat2(from_fd, name.c_str(), to_fd, to_name.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return err(last_error());
  }
  // The file system cannot rename without replacing. Linking fails when the
  // name is taken, so no file can appear there between a check and the move.
  errno = 0;
  if (::linkat(from_fd, name.c_str(), to_fd, to_name.c_str(), 0) == 0) {
    // Until this succeeds the file has both names, and if it fails both remain.
    if (::unlinkat(from_fd, name.c_str(), 0) != 0) {
      return err(last_error());
    }
    return {};
  }
  if (errno == EEXIST) {
    return err(last_error());
  }
  // No hard links here either (or `name` is a folder): check, then rename.
  struct stat info {};
  // Not following links makes even a dangling link count as a taken name.
  if (::fstatat(to_fd, to_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return err(std::make_error_code(std::errc::file_exists));
  }
  errno = 0;
  if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
    return err(last_error());
  }
  return {};
}

// Removes a link itself rather than its target, and refuses folders. Unlike in entry(), a missing
// name is an error.
Result<void, std::error_code> TreeFolder::remove_file(const std::filesystem::path& name) const {
  errno = 0;
  if (::unlinkat(handle_->fd.get(), name.c_str(), 0) != 0) {
    return err(last_error());
  }
  return {};
}

Result<void, std::error_code> TreeFolder::remove_empty_folder(
    const std::filesystem::path& name) const {
  // Looked through before anything goes, so a folder holding a file deep
  // down keeps its empty siblings too.
  VX_TRY(clear_folder_tree(handle_->fd.get(), name.c_str(), /*remove=*/false));
  // The second pass checks everything again, so a file that has arrived since the first one still
  // stops it; subfolders removed by then stay removed.
  return clear_folder_tree(handle_->fd.get(), name.c_str(), /*remove=*/true);
}

}  // namespace vx::platform
