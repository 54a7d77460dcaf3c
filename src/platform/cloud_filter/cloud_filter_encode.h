// Our answers to a callback, written as the operation the platform executes
// (CfExecute). Pure: no call reaches the platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/result.h"
#include "platform/cloud_files.h"
#include "platform/cloud_filter/cloud_filter_api.h"
#include "platform/cloud_filter/cloud_filter_text.h"

namespace vx::platform::cf {

// The two arguments of one CfExecute call.
struct Operation {
  CF_OPERATION_INFO info{};
  CF_OPERATION_PARAMETERS params{};
};

// The status the platform is given: success, or one of its own cloud-file
// failure codes (0xC000CFxx). Any other code would reach the user only as a
// bare number, so it becomes "request not served" (0xC000CF0B).
CfNtStatus completion_status(std::uint32_t status);

// `status` is sent as completion_status(status). Each answer carries the
// callback's connection, transfer and request keys unchanged.
Operation encode_transfer_data(const CF_CALLBACK_INFO& callback, const void* buffer,
                               std::int64_t offset, std::int64_t length, std::uint32_t status);
Operation encode_ack_data(const CF_CALLBACK_INFO& callback, std::int64_t offset,
                          std::int64_t length, std::uint32_t status);
// No new file identity.
Operation encode_ack_dehydrate(const CF_CALLBACK_INFO& callback, std::uint32_t status);
Operation encode_ack_delete(const CF_CALLBACK_INFO& callback, std::uint32_t status);
Operation encode_ack_rename(const CF_CALLBACK_INFO& callback, std::uint32_t status);

// Placeholder entries for the platform, with the names they point to. The
// identities point into the PlaceholderCreateInfo they came from, which
// must outlive the batch. Not copyable: the entries point into it.
class PlaceholderBatch {
 public:
  // Fails for an entry the platform cannot take: a name that is empty or
  // holds a NUL or a separator, or an identity above 4096 bytes.
  static Result<PlaceholderBatch, std::string> encode(
      std::span<const PlaceholderCreateInfo> placeholders);

  PlaceholderBatch(PlaceholderBatch&&) = default;
  PlaceholderBatch& operator=(PlaceholderBatch&&) = default;
  PlaceholderBatch(const PlaceholderBatch&) = delete;
  PlaceholderBatch& operator=(const PlaceholderBatch&) = delete;

  std::span<CF_PLACEHOLDER_CREATE_INFO> entries() { return entries_; }

 private:
  PlaceholderBatch() = default;

  std::vector<CfString> names_;
  std::vector<CF_PLACEHOLDER_CREATE_INFO> entries_;
};

// The entries of `batch` (possibly none) for the listed directory.
Operation encode_transfer_placeholders(const CF_CALLBACK_INFO& callback, PlaceholderBatch& batch,
                                       std::int64_t total_count, bool disable_on_demand_population,
                                       std::uint32_t status);

}  // namespace vx::platform::cf
