// Win32 has no "open relative to this folder": each TreeFolder keeps its
// folder open and names an entry by the folder's final path (so a folder
// renamed meanwhile is still the one meant) plus the entry's name. Entries
// are opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link or junction is
// seen as itself and never followed.
#include <string>
#include <vector>

#include "platform/tree_folder.h"
#include "platform/windows/file_system.h"

namespace vx::platform {
namespace {

using windows::Handle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code last_error() {
  return windows::file_error(GetLastError());
}

Handle open_entry(const std::wstring& path, DWORD access, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return Handle(
      CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Links as users make them: symbolic links and junctions. Other reparse
// points (deduplicated or cloud files) are files and folders to us.
bool is_link(HANDLE entry, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
    return true;
  }
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The folder's current full name, with the "\\?\" prefix.
Result<std::wstring, std::error_code> final_path(HANDLE folder) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) {
      return err(last_error());
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Checks that an opened component is a real folder.
Result<void, std::error_code> check_folder(HANDLE folder) {
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(folder));
  if (is_link(folder, facts.attributes)) {
    return err(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return err(std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

// Checks that the folder at `path` holds only folders, recursively, and with
// `remove` removes them, deepest first. Any reparse point inside counts as
// content: a link is never followed, a cloud file is a file.
Result<void, std::error_code> clear_folder_tree(const std::wstring& path, bool remove) {
  {
    windows::Handle entry = open_entry(path, FILE_READ_ATTRIBUTES, false);
    if (!entry.valid()) {
      return err(last_error());
    }
    VX_TRY_ASSIGN(const auto facts, windows::facts_of(entry.get()));
    if (is_link(entry.get(), facts.attributes)) {
      return err(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return err(std::make_error_code(std::errc::not_a_directory));
    }
  }
  std::vector<std::wstring> folders;
  WIN32_FIND_DATAW found{};
  HANDLE listing = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    return err(last_error());
  }
  bool holds_other = false;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      folders.push_back(name);
    } else {
      holds_other = true;
    }
  } while (!holds_other && FindNextFileW(listing, &found));
  FindClose(listing);
  if (holds_other) {
    return err(std::make_error_code(std::errc::directory_not_empty));
  }
  for (const auto& folder : folders) {
    VX_TRY(clear_folder_tree(path + L"\\" + folder, remove));
  }
  if (remove && !RemoveDirectoryW(path.c_str())) {
    return err(last_error());
  }
  return {};
}

}  // namespace

struct NewFile::Handle {
  windows::Handle file;
};

struct OpenedFile::Handle {
  windows::Handle file;
};

struct TreeFolder::Handle {
  windows::Handle folder;

  Result<std::wstring, std::error_code> path_of(const std::filesystem::path& name) const {
    VX_TRY_ASSIGN(auto path, final_path(folder.get()));
    if (!path.empty() && path.back() != L'\\') {
      path += L'\\';
    }
    return path + name.native();
  }
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

Result<void, std::error_code> NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_->file.get(), bytes.data(), piece, &written, nullptr)) {
      return err(last_error());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<FileMetadata, std::error_code> NewFile::close() {
  auto facts = windows::facts_of(handle_->file.get());
  if (!CloseHandle(handle_->file.release())) {
    return err(last_error());
  }
  if (!facts) {
    return err(facts.error());
  }
  return facts->metadata;
}

OpenedFile::OpenedFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OpenedFile::OpenedFile(OpenedFile&&) noexcept = default;
OpenedFile& OpenedFile::operator=(OpenedFile&&) noexcept = default;
OpenedFile::~OpenedFile() = default;

Result<std::size_t, std::error_code> OpenedFile::read(std::span<char> buffer) {
  const auto piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(handle_->file.get(), buffer.data(), piece, &got, nullptr)) {
    return err(last_error());
  }
  return static_cast<std::size_t>(got);
}

Result<FileMetadata, std::error_code> OpenedFile::metadata() const {
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(handle_->file.get()));
  return facts.metadata;
}

TreeFolder::TreeFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TreeFolder::TreeFolder(TreeFolder&&) noexcept = default;
TreeFolder& TreeFolder::operator=(TreeFolder&&) noexcept = default;
TreeFolder::~TreeFolder() = default;

Result<TreeFolder, std::error_code> TreeFolder::open(
    const std::filesystem::path& root, const std::vector<std::filesystem::path>& components,
    bool create) {
  constexpr DWORD kAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
  // The root itself may be a link: it is followed.
  auto handle = std::make_unique<Handle>();
  handle->folder = open_entry(windows::long_path(root), kAccess, true);
  if (!handle->folder.valid()) {
    return err(last_error());
  }
  VX_TRY_ASSIGN(const auto root_facts, windows::facts_of(handle->folder.get()));
  if (!(root_facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return err(std::make_error_code(std::errc::not_a_directory));
  }
  for (const auto& component : components) {
    VX_TRY_ASSIGN(const auto path, handle->path_of(component));
    windows::Handle next = open_entry(path, kAccess, false);
    if (!next.valid() && is_missing(GetLastError()) && create) {
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return err(last_error());
      }
      next = open_entry(path, kAccess, false);
    }
    if (!next.valid()) {
      return err(last_error());
    }
    VX_TRY(check_folder(next.get()));
    handle->folder = std::move(next);
  }
  return TreeFolder(std::move(handle));
}

Result<EntryInfo, std::error_code> TreeFolder::entry(const std::filesystem::path& name) const {
  VX_TRY_ASSIGN(const auto path, handle_->path_of(name));
  windows::Handle entry = open_entry(path, FILE_READ_ATTRIBUTES, false);
  if (!entry.valid()) {
    if (is_missing(GetLastError())) {
      return EntryInfo{};
    }
    return err(last_error());
  }
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(entry.get()));
  if (is_link(entry.get(), facts.attributes)) {
    return EntryInfo{EntryKind::Link, {}};
  }
  if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return EntryInfo{EntryKind::Folder, {}};
  }
  if (facts.attributes & FILE_ATTRIBUTE_DEVICE) {
    return EntryInfo{EntryKind::Other, {}};
  }
  return EntryInfo{EntryKind::File, facts.metadata};
}

Result<OpenedFile, std::error_code> TreeFolder::open_file(const std::filesystem::path& name) const {
  VX_TRY_ASSIGN(const auto path, handle_->path_of(name));
  constexpr DWORD kAccess = GENERIC_READ | FILE_READ_ATTRIBUTES;
  // Opened as itself first, so a link is seen and never followed.
  windows::Handle entry = open_entry(path, kAccess, false);
  if (!entry.valid()) {
    return err(last_error());
  }
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(entry.get()));
  if (is_link(entry.get(), facts.attributes)) {
    return err(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return err(std::make_error_code(std::errc::is_a_directory));
  }
  if (facts.attributes & FILE_ATTRIBUTE_DEVICE) {
    return err(std::make_error_code(std::errc::not_supported));
  }
  if (!(facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return OpenedFile(std::make_unique<OpenedFile::Handle>(OpenedFile::Handle{std::move(entry)}));
  }
  // A cloud or deduplicated file gives its contents only through its
  // filter: opened again the usual way, and kept only if it is the same file.
  windows::Handle file = open_entry(path, kAccess, true);
  if (!file.valid()) {
    return err(last_error());
  }
  VX_TRY_ASSIGN(const auto again, windows::facts_of(file.get()));
  if (again.metadata.inode != facts.metadata.inode) {
    return err(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  return OpenedFile(std::make_unique<OpenedFile::Handle>(OpenedFile::Handle{std::move(file)}));
}

Result<NewFile, std::error_code> TreeFolder::create_file(const std::filesystem::path& name) const {
  VX_TRY_ASSIGN(const auto existing, entry(name));
  if (existing.kind == EntryKind::Folder) {
    return err(std::make_error_code(std::errc::is_a_directory));
  }
  if (existing.kind != EntryKind::Missing) {
    VX_TRY(remove_file(name));
  }
  VX_TRY_ASSIGN(const auto path, handle_->path_of(name));
  // Exclusive: whatever appears at the name meanwhile is not written through.
  windows::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    return err(last_error());
  }
  return NewFile(std::make_unique<NewFile::Handle>(NewFile::Handle{std::move(file)}));
}

Result<void, std::error_code> TreeFolder::move(const std::filesystem::path& name,
                                               const TreeFolder& to,
                                               const std::filesystem::path& to_name,
                                               ExistingTarget existing) const {
  VX_TRY_ASSIGN(const auto from_path, handle_->path_of(name));
  VX_TRY_ASSIGN(const auto to_path, to.handle_->path_of(to_name));
  // Without MOVEFILE_REPLACE_EXISTING the check and the move are one step.
  // A link is moved as itself.
  const DWORD flags = existing == ExistingTarget::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!MoveFileExW(from_path.c_str(), to_path.c_str(), flags)) {
    return err(last_error());
  }
  return {};
}

Result<void, std::error_code> TreeFolder::remove_file(const std::filesystem::path& name) const {
  VX_TRY_ASSIGN(const auto path, handle_->path_of(name));
  windows::Handle entry = open_entry(path, FILE_READ_ATTRIBUTES, false);
  if (!entry.valid()) {
    return err(last_error());
  }
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(entry.get()));
  const bool link = is_link(entry.get(), facts.attributes);
  entry.reset();
  if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!link) {
      return err(std::make_error_code(std::errc::is_a_directory));
    }
    // A link to a folder (or a junction) goes as itself, never its target.
    if (!RemoveDirectoryW(path.c_str())) {
      return err(last_error());
    }
    return {};
  }
  if (!DeleteFileW(path.c_str())) {
    return err(last_error());
  }
  return {};
}

Result<void, std::error_code> TreeFolder::remove_empty_folder(
    const std::filesystem::path& name) const {
  VX_TRY_ASSIGN(const auto path, handle_->path_of(name));
  // Looked through before anything goes, so a folder holding a file deep
  // down keeps its empty siblings too.
  VX_TRY(clear_folder_tree(path, /*remove=*/false));
  return clear_folder_tree(path, /*remove=*/true);
}

}  // namespace vx::platform
