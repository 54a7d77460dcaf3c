#include "platform/windows/attribute_watcher_windows.h"

#include <windows.h>

#include <thread>
#include <vector>

#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform::windows {
namespace {

constexpr DWORD kBufferBytes = 64 * 1024;
// How long stopping waits for a cancelled read to end.
constexpr DWORD kCancelWaitMillis = 2000;

// What the watch's thread works with: the folder, its events, the read in
// flight and the callback.
struct WatchState {
  std::filesystem::path root;
  Handle folder;
  Handle read_event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Handle stop_event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  AttributeChangeCallback on_change;
  std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));  // aligned
  OVERLAPPED overlapped{};

  bool begin_read() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = read_event.get();
    return ReadDirectoryChangesW(folder.get(), buffer.data(), kBufferBytes, TRUE,
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES, nullptr, &overlapped, nullptr);
  }

  // False iff the read is still in flight after the wait: the system may
  // then still write into this state.
  bool cancel_read() {
    CancelIoEx(folder.get(), &overlapped);
    DWORD ignored = 0;
    return GetOverlappedResultEx(folder.get(), &overlapped, &ignored, kCancelWaitMillis, FALSE) ||
           GetLastError() != WAIT_TIMEOUT;
  }

  std::vector<std::filesystem::path> changed_paths(DWORD bytes) const {
    std::vector<std::filesystem::path> paths;
    const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
    const auto* end = at + bytes;
    while (at < end) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      paths.push_back(root /
                      std::wstring(record->FileName, record->FileNameLength / sizeof(wchar_t)));
      if (record->NextEntryOffset == 0) {
        break;
      }
      at += record->NextEntryOffset;
    }
    return paths;
  }

  // Reports until stopped or the read fails. False iff a read was left in
  // flight.
  bool watch_until_stopped() {
    for (;;) {
      const HANDLE events[] = {stop_event.get(), read_event.get()};
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
        return cancel_read();
      }
      DWORD bytes = 0;
      if (!GetOverlappedResult(folder.get(), &overlapped, &bytes, FALSE)) {
        return true;  // the folder went away, or the read failed
      }
      // Zero bytes: the changes overflowed the buffer and are lost; pin
      // changes are only logged, so the watch goes on.
      if (bytes > 0) {
        on_change(changed_paths(bytes));
      }
      if (!begin_read()) {
        return true;
      }
    }
  }
};

void run_watch(std::shared_ptr<WatchState> state) {
  const bool ended = state->watch_until_stopped();
  state->on_change = nullptr;
  if (!ended) {
    // Never freed: the system may still complete the read into it.
    new std::shared_ptr<WatchState>(std::move(state));
  }
}

class DirectoryAttributeWatch final : public AttributeWatch {
 public:
  explicit DirectoryAttributeWatch(std::shared_ptr<WatchState> state) : state_(std::move(state)) {
    std::thread(run_watch, state_).detach();
  }
  ~DirectoryAttributeWatch() override { request_stop(); }
  DirectoryAttributeWatch(const DirectoryAttributeWatch&) = delete;
  DirectoryAttributeWatch& operator=(const DirectoryAttributeWatch&) = delete;

  void request_stop() override { SetEvent(state_->stop_event.get()); }

 private:
  std::shared_ptr<WatchState> state_;
};

class DirectoryAttributeWatcher final : public AttributeWatcher {
 public:
  Result<std::unique_ptr<AttributeWatch>, OsError> watch(
      const std::filesystem::path& root, AttributeChangeCallback on_change) override {
    auto state = std::make_shared<WatchState>();
    state->root = root;
    state->on_change = std::move(on_change);
    state->folder = Handle(CreateFileW(long_path(root).c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!state->folder.valid() || !state->read_event.valid() || !state->stop_event.valid()) {
      return err(last_os_error());
    }
    // The first read is in place before watch returns: no later change is missed.
    if (!state->begin_read()) {
      return err(last_os_error());
    }
    return std::unique_ptr<AttributeWatch>(
        std::make_unique<DirectoryAttributeWatch>(std::move(state)));
  }
};

}  // namespace

std::shared_ptr<AttributeWatcher> make_directory_attribute_watcher() {
  return std::make_shared<DirectoryAttributeWatcher>();
}

}  // namespace vx::platform::windows
