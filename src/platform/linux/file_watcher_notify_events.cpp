/*
 * Converts between raw inotify records and NotifyEvent values, stepping through a buffer by each
 * header's `len` and copying headers out so that alignment does not matter.
 */
#include "platform/linux/file_watcher_notify_events.h"

#include <sys/inotify.h>

#include <cstring>

namespace vx::file_watcher {

std::vector<NotifyEvent> decode_notify_events(const char* data, std::size_t size) {
  std::vector<NotifyEvent> events;
  std::size_t offset = 0;
  while (size - offset >= sizeof(inotify_event)) {
    inotify_event header;
    std::memcpy(&header, data + offset, sizeof header);
    const std::size_t name_at = offset + sizeof header;
    // Comparing `len` with the bytes left, rather than adding it to the offset, cannot overflow.
    if (header.len > size - name_at) {
      break;
    }
    // The name is padded with NULs up to `len`.
    const char* name = data + name_at;
    events.push_back({header.wd, header.mask, std::string(name, ::strnlen(name, header.len))});
    offset = name_at + header.len;
  }
  return events;
}

std::string encode_notify_event(const NotifyEvent& event) {
  // Leaves at least one NUL after a name: 5 bytes pad to 16, and 16 bytes to 32.
  const std::size_t padded = event.name.empty() ? 0 : (event.name.size() / 16 + 1) * 16;
  inotify_event header{};
  header.wd = event.watch;
  header.mask = event.mask;
  header.len = static_cast<std::uint32_t>(padded);
  std::string record(sizeof header + padded, '\0');
  std::memcpy(record.data(), &header, sizeof header);
  std::memcpy(record.data() + sizeof header, event.name.data(), event.name.size());
  return record;
}

}  // namespace vx::file_watcher
