/*
 * Logs the replies made to one ticket and reads them back. Each reply method fills a SimOperation
 * and passes it to record(), which picks success or an injected fault and appends the operation
 * either way. accepted() filters that log in call order, and transferred_bytes() builds on it to
 * reassemble the data.
 */
#include <algorithm>

#include "platform/sim/sim_cloud_files.h"

namespace vx::platform::sim {

std::vector<SimOperation> SimTicket::accepted(SimOperation::Kind kind) const {
  std::vector<SimOperation> found;
  for (const auto& operation : operations_) {
    if (operation.kind == kind && operation.accepted) {
      found.push_back(operation);
    }
  }
  return found;
}

// Places each successful piece at its own offset, whatever the order of arrival. Gaps stay as zero
// bytes, and a later piece overwrites an earlier one where they overlap.
std::string SimTicket::transferred_bytes() const {
  std::string bytes;
  for (const auto& operation : accepted(SimOperation::Kind::TransferData)) {
    if (operation.status != kCloudStatusSuccess) {
      continue;
    }
    const auto end = static_cast<std::size_t>(operation.offset) + operation.data.size();
    // Only ever grows the buffer. With 2 bytes at offset 4 the size becomes 6; 4 bytes at offset 0
    // then end at 4 and must not cut it back.
    if (bytes.size() < end) {
      bytes.resize(end);
    }
    std::copy(operation.data.begin(), operation.data.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(operation.offset));
  }
  return bytes;
}

Result<void, OsError> SimTicket::record(SimOperation operation) {
  // Counts earlier operations of this kind, refused ones included, so occurrence is zero-based: 1
  // hits the second call. A negative occurrence hits every call of the kind. The first matching
  // fault in faults_ wins.
  int seen = 0;
  for (const auto& earlier : operations_) {
    seen += earlier.kind == operation.kind ? 1 : 0;
  }
  for (const auto& fault : faults_) {
    if (fault.kind == operation.kind && (fault.occurrence < 0 || fault.occurrence == seen)) {
      operation.accepted = false;
      operations_.push_back(std::move(operation));
      return err(fault.error);
    }
  }
  operations_.push_back(std::move(operation));
  return {};
}

Result<void, OsError> SimTicket::transfer_data(std::int64_t offset, std::int64_t length,
                                               std::span<const char> data, std::uint32_t status) {
  SimOperation operation;
  operation.kind = SimOperation::Kind::TransferData;
  operation.offset = offset;
  operation.length = length;
  // Copies the bytes, so the log does not depend on the caller's buffer after the call. The stated
  // length is kept beside them and not compared with their count.
  operation.data.assign(data.begin(), data.end());
  operation.status = status;
  return record(std::move(operation));
}

Result<void, OsError> SimTicket::report_progress(std::int64_t total, std::int64_t completed) {
  SimOperation operation;
  operation.kind = SimOperation::Kind::ReportProgress;
  operation.total = total;
  operation.completed = completed;
  return record(std::move(operation));
}

Result<void, OsError> SimTicket::transfer_placeholders(
    std::span<const PlaceholderCreateInfo> placeholders, std::int64_t total_count,
    bool disable_on_demand_population, std::uint32_t status) {
  SimOperation operation;
  operation.kind = SimOperation::Kind::TransferPlaceholders;
  operation.placeholders.assign(placeholders.begin(), placeholders.end());
  operation.total_count = total_count;
  operation.disable_on_demand_population = disable_on_demand_population;
  operation.status = status;
  return record(std::move(operation));
}

namespace {

// The four acknowledgements differ only in kind, and record() therefore counts and faults each of
// them separately.
SimOperation ack(SimOperation::Kind kind, std::uint32_t status) {
  SimOperation operation;
  operation.kind = kind;
  operation.status = status;
  return operation;
}

}  // namespace

Result<void, OsError> SimTicket::ack_data(std::uint32_t status) {
  return record(ack(SimOperation::Kind::AckData, status));
}

Result<void, OsError> SimTicket::ack_dehydrate(std::uint32_t status) {
  return record(ack(SimOperation::Kind::AckDehydrate, status));
}

Result<void, OsError> SimTicket::ack_delete(std::uint32_t status) {
  return record(ack(SimOperation::Kind::AckDelete, status));
}

Result<void, OsError> SimTicket::ack_rename(std::uint32_t status) {
  return record(ack(SimOperation::Kind::AckRename, status));
}

}  // namespace vx::platform::sim
