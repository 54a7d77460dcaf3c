#include "api/records.h"

#include "api/strict_json.h"

namespace vx {
namespace {

Result<void, std::string> expect_object(const nlohmann::json& value, std::string_view record) {
  if (!value.is_object()) {
    return err("expected " + std::string(record) + " to be an object");
  }
  return {};
}

Result<std::vector<std::string>, std::string> string_array(const nlohmann::json& object,
                                                           std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return err("missing field `" + std::string(name) + "`");
  }
  if (!found->is_array()) {
    return err("invalid type for `" + std::string(name) + "`: expected an array");
  }
  std::vector<std::string> out;
  for (const auto& item : *found) {
    if (!item.is_string()) {
      return err("invalid type in `" + std::string(name) + "`: expected strings");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string AuthTokens::debug() const {
  return "AuthTokens { access_token: <redacted>, refresh_token: <redacted> }";
}

Result<RemoteFile, std::string> decode_remote_file(const nlohmann::json& value) {
  VX_TRY(expect_object(value, "RemoteFile"));
  RemoteFile file;
  VX_TRY_ASSIGN(file.id, required_string(value, "id"));
  VX_TRY_ASSIGN(file.file_name, required_string(value, "file_name"));
  VX_TRY_ASSIGN(file.file_size, required_i64(value, "file_size"));
  VX_TRY_ASSIGN(file.file_type, required_string(value, "file_type"));
  VX_TRY_ASSIGN(file.checksum, optional_string(value, "checksum"));
  VX_TRY_ASSIGN(file.updated_at, required_string(value, "updated_at"));
  return file;
}

Result<DeltaResponse, std::string> decode_delta_response(const nlohmann::json& value) {
  VX_TRY(expect_object(value, "DeltaResponse"));
  DeltaResponse delta;
  const auto changed = value.find("changed");
  if (changed == value.end()) {
    return err(std::string("missing field `changed`"));
  }
  if (!changed->is_array()) {
    return err(std::string("invalid type for `changed`: expected an array"));
  }
  for (const auto& item : *changed) {
    auto file = decode_remote_file(item);
    if (!file) {
      return err("changed: " + std::move(file).error());
    }
    delta.changed.push_back(std::move(file).value());
  }
  VX_TRY_ASSIGN(delta.deleted_ids, string_array(value, "deleted_ids"));
  VX_TRY_ASSIGN(delta.cursor, required_string(value, "cursor"));
  return delta;
}

Result<UploadInit, std::string> decode_upload_init(const nlohmann::json& value) {
  VX_TRY(expect_object(value, "UploadInit"));
  UploadInit init;
  VX_TRY_ASSIGN(init.file_id, required_string(value, "file_id"));
  VX_TRY_ASSIGN(init.upload_url, required_string(value, "upload_url"));
  return init;
}

Result<DownloadInfo, std::string> decode_download_info(const nlohmann::json& value) {
  VX_TRY(expect_object(value, "DownloadInfo"));
  DownloadInfo info;
  VX_TRY_ASSIGN(info.download_url, required_string(value, "download_url"));
  return info;
}

Result<AuthTokens, std::string> decode_auth_tokens(const nlohmann::json& value) {
  VX_TRY(expect_object(value, "AuthTokens"));
  AuthTokens tokens;
  VX_TRY_ASSIGN(tokens.access_token, required_string(value, "access_token"));
  VX_TRY_ASSIGN(tokens.refresh_token, required_string(value, "refresh_token"));
  return tokens;
}

}  // namespace vx
