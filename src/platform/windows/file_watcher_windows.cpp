// The Windows FileWatcher: one reader thread per watched folder waits on an
// overlapped ReadDirectoryChangesW over the whole tree and reports into the
// delivery loop. Stopping cancels the read with CancelIoEx.
#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_watcher.h"
#include "platform/file_watcher_delivery.h"
#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::file_watcher {
namespace {

constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                FILE_NOTIFY_CHANGE_CREATION;
// How often a reader checks that its folder is still where it was.
constexpr DWORD kRootCheckMillis = 500;
// How long stopping waits for a cancelled read to end. Stopping never waits
// on the system beyond this: a read that has not ended by then keeps its
// buffer for good, so a late completion writes into memory still owned.
constexpr DWORD kCancelWaitMillis = 2000;

std::string failure(std::string_view what, DWORD code) {
  return std::string(what) + ": " + platform::windows::error_text(code);
}

// A folder just moved in may still be held by whoever moved it (Wine reports
// the move before it lets go), so a listing refused as access denied is tried
// again for a moment before the folder is skipped.
constexpr int kListAttempts = 10;
constexpr DWORD kListRetryMillis = 10;

std::filesystem::directory_iterator list_folder(const std::filesystem::path& folder,
                                                std::error_code& ec) {
  for (int attempt = 1;; ++attempt) {
    std::filesystem::directory_iterator it(folder, ec);
    if (ec != std::errc::permission_denied || attempt == kListAttempts) {
      return it;
    }
    Sleep(kListRetryMillis);
  }
}

// Everything below a folder that appeared: it may have been filled before
// any notification about its contents could come. Links are not followed.
void note_contents(const std::filesystem::path& folder, DeliveryLoop& delivery) {
  std::error_code ec;
  auto it = list_folder(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    delivery.changed(it->path());
    const DWORD attributes = GetFileAttributesW(platform::windows::long_path(it->path()).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      note_contents(it->path(), delivery);
    }
  }
}

bool is_folder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(platform::windows::long_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring final_path(HANDLE handle) {
  std::wstring path(1024, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) {
    return {};
  }
  path.resize(length);
  return path;
}

// One watched folder and its reader.
class RootReader {
 public:
  // Notifications pile up in a buffer of `buffer_bytes` between two reads;
  // when they do not fit, the system reports an overflow.
  static Result<std::unique_ptr<RootReader>, std::string> start(std::filesystem::path root,
                                                                DWORD buffer_bytes,
                                                                DeliveryLoop& delivery) {
    platform::windows::Handle folder(
        CreateFileW(platform::windows::long_path(root).c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!folder.valid()) {
      return err(
          failure("cannot watch " + platform::windows::to_utf8(root.native()), GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return err(
          failure("cannot watch " + platform::windows::to_utf8(root.native()), ERROR_DIRECTORY));
    }
    std::unique_ptr<RootReader> reader(
        new RootReader(std::move(root), std::move(folder), buffer_bytes, delivery));
    if (!reader->read_event_.valid() || !reader->stop_event_.valid()) {
      return err(failure("cannot watch a folder", GetLastError()));
    }
    reader->where_ = final_path(reader->folder_.get());
    // The first read is in place before watch_recursive returns, so no
    // change after it is missed.
    if (const DWORD code = reader->begin_read(); code != ERROR_SUCCESS) {
      return err(
          failure("cannot watch " + platform::windows::to_utf8(reader->root_.native()), code));
    }
    reader->thread_ = std::thread([r = reader.get()] { r->run(); });
    return reader;
  }

  ~RootReader() {
    SetEvent(stop_event_.get());
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  RootReader(const RootReader&) = delete;
  RootReader& operator=(const RootReader&) = delete;

 private:
  RootReader(std::filesystem::path root, platform::windows::Handle folder, DWORD buffer_bytes,
             DeliveryLoop& delivery)
      : root_(std::move(root)),
        folder_(std::move(folder)),
        delivery_(delivery),
        read_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        io_(std::make_unique<PendingRead>(buffer_bytes)) {}

  DWORD begin_read() {
    io_->overlapped = OVERLAPPED{};
    io_->overlapped.hEvent = read_event_.get();
    const auto bytes = static_cast<DWORD>(io_->buffer.size() * sizeof(DWORD));
    if (!ReadDirectoryChangesW(folder_.get(), io_->buffer.data(), bytes, TRUE, kNotifyFilter,
                               nullptr, &io_->overlapped, nullptr)) {
      return GetLastError();
    }
    return ERROR_SUCCESS;
  }

  void run() {
    for (;;) {
      const HANDLE events[] = {stop_event_.get(), read_event_.get()};
      const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kRootCheckMillis);
      if (woke == WAIT_OBJECT_0) {
        cancel_read();
        return;
      }
      if (woke == WAIT_TIMEOUT) {
        if (moved_away()) {
          cancel_read();
          delivery_.root_lost(root_);
          return;
        }
        continue;
      }
      DWORD bytes = 0;
      const bool done = GetOverlappedResult(folder_.get(), &io_->overlapped, &bytes, FALSE);
      const DWORD code = done ? ERROR_SUCCESS : GetLastError();
      if (code == ERROR_NOTIFY_ENUM_DIR || (done && bytes == 0)) {
        // Both forms of "the buffer overflowed".
        delivery_.overflowed();
      } else if (code == ERROR_ACCESS_DENIED || moved_away()) {
        delivery_.root_lost(root_);
        return;
      } else if (!done) {
        delivery_.failed(failure("reading file change notifications failed", code));
        return;
      } else {
        report(bytes);
      }
      if (const DWORD again = begin_read(); again != ERROR_SUCCESS) {
        if (again == ERROR_ACCESS_DENIED || moved_away()) {
          delivery_.root_lost(root_);
        } else {
          delivery_.failed(failure("reading file change notifications failed", again));
        }
        return;
      }
    }
  }

  // The folder was renamed, moved or deleted while watched.
  bool moved_away() {
    std::error_code ec;
    if (!std::filesystem::exists(root_, ec) && !ec) {
      return true;
    }
    const std::wstring now = final_path(folder_.get());
    return !where_.empty() && !now.empty() && now != where_;
  }

  void cancel_read() {
    CancelIoEx(folder_.get(), &io_->overlapped);
    DWORD ignored = 0;
    if (!GetOverlappedResultEx(folder_.get(), &io_->overlapped, &ignored, kCancelWaitMillis,
                               FALSE) &&
        GetLastError() == WAIT_TIMEOUT) {
      // Left to the system: the read, its buffer, its event and the folder.
      [[maybe_unused]] auto* kept = io_.release();
      [[maybe_unused]] auto* event = read_event_.release();
      [[maybe_unused]] auto* folder = folder_.release();
    }
  }

  void report(DWORD bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(io_->buffer.data());
    const auto* end = at + bytes;
    while (at < end) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      const auto path = root_ / std::filesystem::path(name);
      delivery_.changed(path);
      if ((record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_RENAMED_NEW_NAME) &&
          is_folder(path)) {
        note_contents(path, delivery_);
      }
      if (record->NextEntryOffset == 0) {
        break;
      }
      at += record->NextEntryOffset;
    }
  }

  std::filesystem::path root_;
  platform::windows::Handle folder_;
  DeliveryLoop& delivery_;
  platform::windows::Handle read_event_;
  platform::windows::Handle stop_event_;
  struct PendingRead {
    explicit PendingRead(DWORD bytes) : buffer((bytes + sizeof(DWORD) - 1) / sizeof(DWORD)) {}
    std::vector<DWORD> buffer;  // DWORDs, for the records' alignment
    OVERLAPPED overlapped{};
  };
  std::unique_ptr<PendingRead> io_;
  std::wstring where_;  // the folder's final path when the watch began
  std::thread thread_;
};

class DirectoryChangesWatcher final : public FileWatcher {
 public:
  DirectoryChangesWatcher(FileWatchHandler handler, FileWatcherOptions options)
      : buffer_bytes_(options.notification_buffer_bytes),
        delivery_(std::move(handler), std::move(options)) {}

  ~DirectoryChangesWatcher() override {
    delivery_.stop();
    std::lock_guard lock(mutex_);
    readers_.clear();
  }

  Result<void, std::string> watch_recursive(const std::filesystem::path& folder) override {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    if (ec) {
      return err(ec.message());
    }
    auto reader = RootReader::start(absolute, buffer_bytes_, delivery_);
    if (!reader) {
      return err(std::move(reader).error());
    }
    std::lock_guard lock(mutex_);
    readers_.push_back(std::move(reader).value());
    return {};
  }

 private:
  const DWORD buffer_bytes_;
  DeliveryLoop delivery_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RootReader>> readers_;
};

}  // namespace
}  // namespace vx::file_watcher

namespace vx {

Result<std::unique_ptr<FileWatcher>, std::string> create_file_watcher(FileWatchHandler handler,
                                                                      FileWatcherOptions options) {
  return std::unique_ptr<FileWatcher>(std::make_unique<file_watcher::DirectoryChangesWatcher>(
      std::move(handler), std::move(options)));
}

}  // namespace vx
