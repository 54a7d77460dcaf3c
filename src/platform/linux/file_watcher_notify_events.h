// Decoding of the records that a read() of an inotify descriptor returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::file_watcher {

struct NotifyEvent {
  int watch = -1;          // the watch descriptor; -1 for queue-wide events
  std::uint32_t mask = 0;  // IN_* bits
  std::string name;        // entry name inside the watched folder; empty for the folder itself
};

// Decodes the whole records in `data`; a truncated trailing record is
// ignored. The input need not be aligned.
std::vector<NotifyEvent> decode_notify_events(const char* data, std::size_t size);

// Encodes one record as the kernel would (tests feed these through a pipe).
std::string encode_notify_event(const NotifyEvent& event);

}  // namespace vx::file_watcher
