/*
 * Builds the CfExecute operations that answer a callback. Each encoder starts from operation,
 * which copies the callback's keys, then sets the size, status and fields of the one parameter
 * member that matches the type. Statuses pass through completion_status, so a value outside the
 * accepted ones is replaced. Placeholder answers take two steps: PlaceholderBatch::encode checks
 * and stores the entries, then encode_transfer_placeholders points the operation at them, so the
 * batch must outlive the CfExecute call.
 */
#include "platform/cloud_filter/cloud_filter_encode.h"

#include <bit>

namespace vx::platform::cf {
namespace {

// Together these accept 0xC000CF00 to 0xC000CFFF: the mask clears the low byte, and what remains
// must equal the base.
constexpr std::uint32_t kCloudFileStatusMask = 0xFFFFFF00;
constexpr std::uint32_t kCloudFileStatusBase = 0xC000CF00;

Operation operation(const CF_CALLBACK_INFO& callback, CF_OPERATION_TYPE type) {
  Operation op;
  op.info.StructSize = sizeof(CF_OPERATION_INFO);
  op.info.Type = type;
  op.info.ConnectionKey = callback.ConnectionKey;
  op.info.TransferKey = callback.TransferKey;
  op.info.RequestKey = callback.RequestKey;
  return op;
}

// The name is passed on as a null-terminated string, so an embedded null would cut it short; a
// separator would make it a path instead of one name.
bool valid_name(const CfString& name) {
  return !name.empty() && name.find(CfChar{0}) == CfString::npos &&
         name.find(CfChar{'\\'}) == CfString::npos && name.find(CfChar{'/'}) == CfString::npos;
}

}  // namespace

CfNtStatus completion_status(std::uint32_t status) {
  // For example, 0xC000CF0B masks to 0xC000CF00 and passes unchanged, while 0xC0000022 masks to
  // 0xC0000000 and becomes kCloudStatusInvalidRequest.
  if (status == kCloudStatusSuccess || (status & kCloudFileStatusMask) == kCloudFileStatusBase) {
    return std::bit_cast<CfNtStatus>(status);
  }
  return std::bit_cast<CfNtStatus>(kCloudStatusInvalidRequest);
}

Operation encode_transfer_data(const CF_CALLBACK_INFO& callback, const void* buffer,
                               std::int64_t offset, std::int64_t length, std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_TRANSFER_DATA);
  // The size macro must name the same member that is filled below, here and in the other encoders.
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(TransferData);
  op.params.TransferData.CompletionStatus = completion_status(status);
  // The platform reads the buffer only for a success; the range must be
  // valid either way.
  op.params.TransferData.Buffer = status == kCloudStatusSuccess ? buffer : nullptr;
  op.params.TransferData.Offset = offset;
  op.params.TransferData.Length = length;
  return op;
}

Operation encode_ack_data(const CF_CALLBACK_INFO& callback, std::int64_t offset,
                          std::int64_t length, std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_ACK_DATA);
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(AckData);
  op.params.AckData.CompletionStatus = completion_status(status);
  op.params.AckData.Offset = offset;
  op.params.AckData.Length = length;
  return op;
}

Operation encode_ack_dehydrate(const CF_CALLBACK_INFO& callback, std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_ACK_DEHYDRATE);
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(AckDehydrate);
  op.params.AckDehydrate.CompletionStatus = completion_status(status);
  return op;
}

Operation encode_ack_delete(const CF_CALLBACK_INFO& callback, std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_ACK_DELETE);
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(AckDelete);
  op.params.AckDelete.CompletionStatus = completion_status(status);
  return op;
}

Operation encode_ack_rename(const CF_CALLBACK_INFO& callback, std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_ACK_RENAME);
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(AckRename);
  op.params.AckRename.CompletionStatus = completion_status(status);
  return op;
}

// All or nothing: the first bad name or identity fails the whole batch. An empty span gives an
// empty batch.
Result<PlaceholderBatch, std::string> PlaceholderBatch::encode(
    std::span<const PlaceholderCreateInfo> placeholders) {
  PlaceholderBatch batch;
  batch.names_.reserve(placeholders.size());
  batch.entries_.reserve(placeholders.size());
  for (const auto& placeholder : placeholders) {
    // Stays in place: the vector never grows past its reserve.
    const CfString& name = batch.names_.emplace_back(utf16_from_utf8(placeholder.name));
    if (!valid_name(name)) {
      return err("placeholder name is not a single file name: " + placeholder.name);
    }
    // An identity of exactly the maximum length still passes. The bound also keeps the cast to 32
    // bits below from losing anything.
    if (placeholder.file_identity.size() > CF_PLACEHOLDER_MAX_FILE_IDENTITY_LENGTH) {
      return err("placeholder identity is longer than 4096 bytes: " + placeholder.name);
    }
    CF_PLACEHOLDER_CREATE_INFO entry{};
    // Points into names_, where a short name can sit inside the string object itself. Moving the
    // vector hands over its storage and keeps this pointer good; copying it would leave the
    // pointer on the old strings.
    entry.RelativeFileName = name.c_str();
    entry.FsMetadata.BasicInfo.CreationTime = placeholder.creation_time;
    entry.FsMetadata.BasicInfo.LastAccessTime = placeholder.last_access_time;
    entry.FsMetadata.BasicInfo.LastWriteTime = placeholder.last_write_time;
    entry.FsMetadata.BasicInfo.ChangeTime = placeholder.change_time;
    entry.FsMetadata.BasicInfo.FileAttributes = placeholder.attributes;
    entry.FsMetadata.FileSize = placeholder.file_size;
    if (!placeholder.file_identity.empty()) {
      // Borrowed from the caller's placeholder, which must stay alive until the operation has run.
      // An empty identity leaves the pointer null and the length 0.
      entry.FileIdentity = placeholder.file_identity.data();
      entry.FileIdentityLength = static_cast<std::uint32_t>(placeholder.file_identity.size());
    }
    entry.Flags = (placeholder.mark_in_sync ? CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC : 0) |
                  (placeholder.supersede ? CF_PLACEHOLDER_CREATE_FLAG_SUPERSEDE : 0);
    batch.entries_.push_back(entry);
  }
  return batch;
}

Operation encode_transfer_placeholders(const CF_CALLBACK_INFO& callback, PlaceholderBatch& batch,
                                       std::int64_t total_count, bool disable_on_demand_population,
                                       std::uint32_t status) {
  Operation op = operation(callback, CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS);
  op.params.ParamSize = VX_CF_OPERATION_PARAM_SIZE(TransferPlaceholders);
  auto& transfer = op.params.TransferPlaceholders;
  transfer.Flags = disable_on_demand_population
                       ? CF_OPERATION_TRANSFER_PLACEHOLDERS_FLAG_DISABLE_ON_DEMAND_POPULATION
                       : 0;
  transfer.CompletionStatus = completion_status(status);
  // The caller's figure, separate from PlaceholderCount below, which covers this batch alone.
  transfer.PlaceholderTotalCount = total_count;
  const auto entries = batch.entries();
  // An empty batch goes out as a null array with count 0.
  transfer.PlaceholderArray = entries.empty() ? nullptr : entries.data();
  transfer.PlaceholderCount = static_cast<std::uint32_t>(entries.size());
  return op;
}

}  // namespace vx::platform::cf
