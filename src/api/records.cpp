/*
 * Turns parsed JSON values into the records of the sync API. Each decoder first requires an
 * object, then reads its members one at a time and stops at the first that fails, returning that
 * message instead of a partly filled record. decode_delta_response builds on decode_remote_file
 * for its list of changed files.
 */
#include "api/records.h"

#include "json/members.h"

namespace vx {

// Holds fixed text only, so printing the tokens for diagnosis cannot reveal them.
std::string AuthTokens::debug() const {
  return "AuthTokens { access_token: <redacted>, refresh_token: <redacted> }";
}

Result<RemoteFile, std::string> decode_remote_file(json::Value value) {
  VX_TRY(json::expect_object(value));
  RemoteFile file;
  VX_TRY_ASSIGN(file.id, json::string_member(value, "id"));
  VX_TRY_ASSIGN(file.file_name, json::string_member(value, "file_name"));
  VX_TRY_ASSIGN(file.file_size, json::i64_member(value, "file_size"));
  VX_TRY_ASSIGN(file.file_type, json::string_member(value, "file_type"));
  // The one member a file may lack; a missing checksum does not fail the record.
  VX_TRY_ASSIGN(file.checksum, json::optional_string_member(value, "checksum"));
  VX_TRY_ASSIGN(file.updated_at, json::string_member(value, "updated_at"));
  return file;
}

Result<DeltaResponse, std::string> decode_delta_response(json::Value value) {
  VX_TRY(json::expect_object(value));
  DeltaResponse delta;
  VX_TRY_ASSIGN(const std::vector<json::Value> changed, json::array_member(value, "changed"));
  for (const json::Value item : changed) {
    auto file = decode_remote_file(item);
    if (!file) {
      // One bad file fails the whole delta, so a cursor is never returned with an incomplete list.
      // decode_envelope_text adds its own prefix, giving "data: changed: " before the cause.
      return err("changed: " + std::move(file).error());
    }
    delta.changed.push_back(std::move(file).value());
  }
  VX_TRY_ASSIGN(delta.deleted_ids, json::string_array_member(value, "deleted_ids"));
  VX_TRY_ASSIGN(delta.cursor, json::string_member(value, "cursor"));
  return delta;
}

Result<UploadInit, std::string> decode_upload_init(json::Value value) {
  VX_TRY(json::expect_object(value));
  UploadInit init;
  VX_TRY_ASSIGN(init.file_id, json::string_member(value, "file_id"));
  VX_TRY_ASSIGN(init.upload_url, json::string_member(value, "upload_url"));
  return init;
}

Result<DownloadInfo, std::string> decode_download_info(json::Value value) {
  VX_TRY(json::expect_object(value));
  DownloadInfo info;
  VX_TRY_ASSIGN(info.download_url, json::string_member(value, "download_url"));
  return info;
}

Result<AuthTokens, std::string> decode_auth_tokens(json::Value value) {
  VX_TRY(json::expect_object(value));
  AuthTokens tokens;
  VX_TRY_ASSIGN(tokens.access_token, json::string_member(value, "access_token"));
  VX_TRY_ASSIGN(tokens.refresh_token, json::string_member(value, "refresh_token"));
  return tokens;
}

}  // namespace vx
