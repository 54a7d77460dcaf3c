// Lists each folder through its open handle (FileIdBothDirectoryInfo), which
// carries every entry's size, write time and file id: no file is opened.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/folder_walk.h"
#include "platform/walk_order.h"
#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

constexpr DWORD kListingBytes = 64 * 1024;

windows::Handle open_folder(const std::filesystem::path& path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return windows::Handle(CreateFileW(windows::long_path(path).c_str(), FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, flags, nullptr));
}

struct ListedEntry {
  std::wstring name;
  std::string key_name;  // the name as relative paths spell it, for the walk order
  bool is_folder = false;
  FileMetadata metadata;
};

class Walk {
 public:
  Walk(const FolderWalkVisitor& visit, const std::function<bool()>& stop_requested)
      : visit_(visit), stop_requested_(stop_requested) {}

  // False once the walk is to end.
  bool folder(const std::filesystem::path& path, bool follow_link) {
    std::vector<ListedEntry> entries;
    if (!list(path, follow_link, entries)) {
      return false;
    }
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
      return walks_before({a.key_name, a.is_folder}, {b.key_name, b.is_folder});
    });
    for (const ListedEntry& entry : entries) {
      if (stopped()) {
        return false;
      }
      if (entry.is_folder) {
        if (!folder(path / entry.name, false)) {
          return false;
        }
      } else {
        visit_({path, entry.name}, entry.metadata);
      }
    }
    return true;
  }

 private:
  bool stopped() const { return stop_requested_ && stop_requested_(); }

  // Appends the folder's files and subfolders to `entries`; false once the
  // walk is to end. A folder that cannot be opened lists nothing.
  bool list(const std::filesystem::path& path, bool follow_link,
            std::vector<ListedEntry>& entries) {
    windows::Handle handle = open_folder(path, follow_link);
    if (!handle.valid()) {
      return true;  // access denied or vanished: skipped
    }
    // Aligned for the FILE_ID_BOTH_DIR_INFO records inside.
    std::vector<LONGLONG> buffer(kListingBytes / sizeof(LONGLONG));
    auto info_class = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!GetFileInformationByHandleEx(handle.get(), info_class, buffer.data(), kListingBytes)) {
        return true;  // ERROR_NO_MORE_FILES, or the folder went away meanwhile
      }
      info_class = FileIdBothDirectoryInfo;
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        if (stopped()) {
          return false;
        }
        add(*info, entries);
        if (info->NextEntryOffset == 0) {
          break;
        }
        bytes += info->NextEntryOffset;
      }
    }
  }

  static void add(const FILE_ID_BOTH_DIR_INFO& info, std::vector<ListedEntry>& entries) {
    const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
    if (name == L"." || name == L"..") {
      return;
    }
    // Links, junctions and other reparse points are neither followed nor
    // visited; devices are no files.
    if (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
      return;
    }
    ListedEntry entry{std::wstring(name),
                      windows::to_utf8(name),
                      (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                      {}};
    if (!entry.is_folder) {
      entry.metadata = windows::file_metadata(static_cast<std::uint64_t>(info.EndOfFile.QuadPart),
                                              info.LastWriteTime.QuadPart,
                                              static_cast<std::uint64_t>(info.FileId.QuadPart));
    }
    entries.push_back(std::move(entry));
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
