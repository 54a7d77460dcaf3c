// Hands the bytes of one requested range to the platform as they are read,
// in pieces of at most 64 KiB, each at its own file offset, with a progress
// report after every piece that does not end the range. Memory stays at one
// piece whatever the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/result.h"
#include "platform/cloud_files.h"

namespace vx::cloud_provider {

inline constexpr std::int64_t kTransferPieceBytes = 65536;

class RangeTransfer {
 public:
  // The contents are `total` bytes long; the platform asked for
  // [offset, offset + length). Only bytes inside both are transferred.
  RangeTransfer(platform::CloudFileTicket& ticket, std::int64_t total, std::int64_t offset,
                std::int64_t length);

  // True iff no byte of the requested range lies inside the contents.
  bool empty() const { return begin_ >= end_; }
  // The content position of the first byte still to be transferred.
  std::int64_t next_position() const {
    return begin_ + static_cast<std::int64_t>(piece_.size()) + sent_;
  }
  // True iff every byte of the range has been handed over.
  bool done() const { return next_position() >= end_; }

  // Takes the contents' bytes that start at content position `position`;
  // the part the range needs is buffered and sent piece by piece.
  // REQUIRES: position <= next_position().
  [[nodiscard]] Result<void, platform::OsError> feed(std::int64_t position, std::string_view bytes);
  // Sends what is left of a piece cut short by the end of the contents.
  [[nodiscard]] Result<void, platform::OsError> finish();

 private:
  Result<void, platform::OsError> send_piece(bool report_progress);

  platform::CloudFileTicket& ticket_;
  std::int64_t total_;
  std::int64_t begin_;  // start of the clipped range
  std::int64_t end_;    // end of the clipped range
  std::int64_t sent_ = 0;
  std::string piece_;
};

}  // namespace vx::cloud_provider
