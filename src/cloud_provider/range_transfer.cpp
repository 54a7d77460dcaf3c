/*
 * Cuts a stream of content bytes down to one requested range and passes it on in pieces. The
 * caller feeds bytes in order and then calls finish, which sends a remainder only if the contents
 * stopped before the range was full.
 */
#include "cloud_provider/range_transfer.h"

#include <algorithm>

namespace vx::cloud_provider {

// With total 100, offset 80 and length 50, begin_ is 80 and end_ is 80 + min(50, 20) = 100. The
// end_ initializer reads begin_, so begin_ must stay declared first.
RangeTransfer::RangeTransfer(platform::CloudFileTicket& ticket, std::int64_t total,
                             std::int64_t offset, std::int64_t length)
    : ticket_(ticket),
      total_(total),
      begin_(std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(total, 0))),
      end_(begin_ +
           std::clamp<std::int64_t>(length, 0, std::max<std::int64_t>(total, 0) - begin_)) {
  piece_.reserve(static_cast<std::size_t>(std::min(kTransferPieceBytes, end_ - begin_)));
}

Result<void, platform::OsError> RangeTransfer::feed(std::int64_t position, std::string_view bytes) {
  while (!bytes.empty() && !done()) {
    const auto wanted = next_position();
    if (position + static_cast<std::int64_t>(bytes.size()) <= wanted) {
      return {};  // all before the part still needed
    }
    if (position < wanted) {
      bytes.remove_prefix(static_cast<std::size_t>(wanted - position));
      position = wanted;
    }
    // With begin_ 0, sent_ 65536 and end_ 100000, this piece stops at 100000 rather than 131072.
    const auto piece_end = std::min(begin_ + sent_ + kTransferPieceBytes, end_);
    const auto take = std::min<std::int64_t>(piece_end - position, bytes.size());
    piece_.append(bytes.substr(0, static_cast<std::size_t>(take)));
    bytes.remove_prefix(static_cast<std::size_t>(take));
    position += take;
    if (next_position() == piece_end) {
      VX_TRY(send_piece(true));
    }
  }
  return {};
}

Result<void, platform::OsError> RangeTransfer::finish() {
  if (piece_.empty()) {
    return {};
  }
  return send_piece(false);
}

Result<void, platform::OsError> RangeTransfer::send_piece(bool report_progress) {
  const auto offset = begin_ + sent_;
  const auto length = static_cast<std::int64_t>(piece_.size());
  // sent_ and piece_ change only once the transfer has succeeded.
  VX_TRY(ticket_.transfer_data(offset, length, piece_, platform::kCloudStatusSuccess));
  sent_ += length;
  piece_.clear();
  if (report_progress && offset + length < end_) {
    VX_TRY(ticket_.report_progress(total_, offset + length));
  }
  return {};
}

}  // namespace vx::cloud_provider
