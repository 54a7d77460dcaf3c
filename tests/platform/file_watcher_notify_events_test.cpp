/*
 * Passes inotify records through the encoder and back through the decoder, checking watch, mask
 * and name, and that a record cut off at the end of the buffer is left out.
 */
#include "platform/linux/file_watcher_notify_events.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

namespace vx::file_watcher {
namespace {

TEST(NotifyEvents, DecodesWholeRecordsAndDropsATruncatedTail) {
  const std::string records = encode_notify_event({3, IN_CREATE | IN_ISDIR, "a folder"}) +
                              encode_notify_event({-1, IN_Q_OVERFLOW, ""}) +
                              encode_notify_event({7, IN_MOVED_TO, "sixteen-letters!"});
  // The fixed part of inotify_event is 16 bytes, so 20 bytes hold a whole header but not the whole
  // name it announces.
  const std::string truncated = records + encode_notify_event({9, IN_DELETE, "cut"}).substr(0, 20);

  // Offset by one byte: records in a buffer need not be aligned.
  const std::string unaligned = "x" + truncated;
  const auto events = decode_notify_events(unaligned.data() + 1, truncated.size());

  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].watch, 3);
  EXPECT_EQ(events[0].mask, std::uint32_t{IN_CREATE | IN_ISDIR});
  EXPECT_EQ(events[0].name, "a folder");
  EXPECT_EQ(events[1].watch, -1);
  EXPECT_EQ(events[1].mask, std::uint32_t{IN_Q_OVERFLOW});
  EXPECT_EQ(events[1].name, "");
  // Sixteen characters and the ending NUL make 17 bytes, so with the kernel's padding to 16-byte
  // steps this name takes 32.
  EXPECT_EQ(events[2].name, "sixteen-letters!");
}

}  // namespace
}  // namespace vx::file_watcher
