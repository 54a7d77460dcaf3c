// Lists each folder through its open handle (FileIdBothDirectoryInfo), which
// carries every entry's size, write time and file id: no file is opened.
#include <vector>

#include "platform/folder_walk.h"
#include "platform/windows/file_system.h"

namespace vx::platform {
namespace {

constexpr DWORD kListingBytes = 64 * 1024;

windows::Handle open_folder(const std::filesystem::path& path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return windows::Handle(CreateFileW(windows::long_path(path).c_str(), FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, flags, nullptr));
}

class Walk {
 public:
  Walk(const FolderWalkVisitor& visit, const std::function<bool()>& stop_requested)
      : visit_(visit), stop_requested_(stop_requested) {}

  // False once the walk is to end.
  bool folder(const std::filesystem::path& path, bool follow_link) {
    windows::Handle handle = open_folder(path, follow_link);
    if (!handle.valid()) {
      return true;  // access denied or vanished: skipped
    }
    std::vector<std::filesystem::path> subfolders;
    // Aligned for the FILE_ID_BOTH_DIR_INFO records inside.
    std::vector<LONGLONG> buffer(kListingBytes / sizeof(LONGLONG));
    auto info_class = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!GetFileInformationByHandleEx(handle.get(), info_class, buffer.data(), kListingBytes)) {
        break;  // ERROR_NO_MORE_FILES, or the folder went away meanwhile
      }
      info_class = FileIdBothDirectoryInfo;
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        if (!this->entry(path, *entry, subfolders)) {
          return false;
        }
        if (entry->NextEntryOffset == 0) {
          break;
        }
        bytes += entry->NextEntryOffset;
      }
    }
    handle.reset();
    for (const auto& subfolder : subfolders) {
      if (!folder(subfolder, false)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool entry(const std::filesystem::path& parent, const FILE_ID_BOTH_DIR_INFO& info,
             std::vector<std::filesystem::path>& subfolders) {
    const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
    if (name == L"." || name == L"..") {
      return true;
    }
    if (stop_requested_ && stop_requested_()) {
      return false;
    }
    // Links, junctions and other reparse points are neither followed nor visited.
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      return true;
    }
    auto path = parent / std::filesystem::path(std::wstring(name));
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      subfolders.push_back(std::move(path));
      return true;
    }
    if (info.FileAttributes & FILE_ATTRIBUTE_DEVICE) {
      return true;
    }
    const Result<FileMetadata, std::error_code> metadata = windows::file_metadata(
        static_cast<std::uint64_t>(info.EndOfFile.QuadPart), info.LastWriteTime.QuadPart,
        static_cast<std::uint64_t>(info.FileId.QuadPart));
    visit_(path, metadata);
    return true;
  }

  const FolderWalkVisitor& visit_;
  const std::function<bool()>& stop_requested_;
};

}  // namespace

void walk_regular_files(const std::filesystem::path& root, const FolderWalkVisitor& visit,
                        const std::function<bool()>& stop_requested) {
  Walk(visit, stop_requested).folder(root, true);
}

}  // namespace vx::platform
