/*
 * Turns raw callback structures into the request and parameter types the handler takes, once
 * layout_matches has confirmed the structure's size; the results hold copies, not pointers into
 * the callback.
 */
#include "platform/cloud_filter/cloud_filter_decode.h"

#include "platform/cloud_filter/cloud_filter_text.h"

namespace vx::platform::cf {
namespace {

// With volume "C:" and path "\Sync\a.txt" this gives "C:\Sync\a.txt"; adding a separator would
// double it.
std::filesystem::path full_path(const CfChar* volume, const CfChar* from_volume_root) {
  // The path from the volume root starts with its separator, so the two
  // texts are joined as they are.
  CfString joined(view_of(volume));
  joined += view_of(from_volume_root);
  return path_from_platform(joined);
}

}  // namespace

bool layout_matches(const CF_CALLBACK_INFO& info) {
  return info.StructSize == sizeof(CF_CALLBACK_INFO);
}

CloudFileRequest decode_request(const CF_CALLBACK_INFO& info) {
  CloudFileRequest request;
  request.path = full_path(info.VolumeDosName, info.NormalizedPath);
  // A null pointer or a zero length leaves file_identity empty.
  if (info.FileIdentity != nullptr && info.FileIdentityLength > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(info.FileIdentity);
    request.file_identity.assign(bytes, bytes + info.FileIdentityLength);
  }
  request.file_size = info.FileSize;
  return request;
}

// The parameters are a union, so each of these decoders fits only its own callback; FetchData has
// meaning in a fetch-data callback alone.
FetchDataParams decode_fetch_data(const CF_CALLBACK_PARAMETERS& params) {
  return {
      .required_offset = params.FetchData.RequiredFileOffset,
      .required_length = params.FetchData.RequiredLength,
      .recovery = (params.FetchData.Flags & CF_CALLBACK_FETCH_DATA_FLAG_RECOVERY) != 0,
  };
}

DeleteParams decode_delete(const CF_CALLBACK_PARAMETERS& params) {
  return {
      .is_directory = (params.Delete.Flags & CF_CALLBACK_DELETE_FLAG_IS_DIRECTORY) != 0,
      .is_undelete = (params.Delete.Flags & CF_CALLBACK_DELETE_FLAG_IS_UNDELETE) != 0,
  };
}

RenameParams decode_rename(const CF_CALLBACK_INFO& info, const CF_CALLBACK_PARAMETERS& params) {
  const std::uint32_t flags = params.Rename.Flags;
  // A move out of the sync root shows as source_in_scope true and target_in_scope false, a move
  // into it the other way round.
  return {
      .target_path = full_path(info.VolumeDosName, params.Rename.TargetPath),
      .is_directory = (flags & CF_CALLBACK_RENAME_FLAG_IS_DIRECTORY) != 0,
      .source_in_scope = (flags & CF_CALLBACK_RENAME_FLAG_SOURCE_IN_SCOPE) != 0,
      .target_in_scope = (flags & CF_CALLBACK_RENAME_FLAG_TARGET_IN_SCOPE) != 0,
  };
}

}  // namespace vx::platform::cf
