// The records the file-sync API exchanges. Decoding is strict: a required
// member missing, a member of the wrong JSON type, or an integer written
// with a fraction or exponent makes the record undecodable. Members not
// listed are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/result.h"
#include "json/document.h"

namespace vx {

// One file held by the service.
struct RemoteFile {
  std::string id;
  std::string file_name;  // the remote relative path, "/"-separated
  std::int64_t file_size = 0;
  std::string file_type;                // MIME type, as sent at upload
  std::optional<std::string> checksum;  // absent when missing or null
  std::string updated_at;               // carried as text, not parsed

  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

// The change feed's answer.
struct DeltaResponse {
  std::vector<RemoteFile> changed;
  std::vector<std::string> deleted_ids;
  std::string cursor;

  friend bool operator==(const DeltaResponse&, const DeltaResponse&) = default;
};

struct UploadInit {
  std::string file_id;
  std::string upload_url;  // empty when the service already holds the content

  friend bool operator==(const UploadInit&, const UploadInit&) = default;
};

struct DownloadInfo {
  std::string download_url;
};

// A fresh session token pair. debug() never shows the tokens.
struct AuthTokens {
  std::string access_token;
  std::string refresh_token;

  std::string debug() const;
};

// Each decoder takes the JSON value of the record; the error text names the
// member at fault.
Result<RemoteFile, std::string> decode_remote_file(json::Value value);
Result<DeltaResponse, std::string> decode_delta_response(json::Value value);
Result<UploadInit, std::string> decode_upload_init(json::Value value);
Result<DownloadInfo, std::string> decode_download_info(json::Value value);
Result<AuthTokens, std::string> decode_auth_tokens(json::Value value);

// Lets ApiEnvelope<T> find the decoder of T.
template <class T>
struct RecordDecoder;
template <>
struct RecordDecoder<DeltaResponse> {
  static constexpr auto decode = decode_delta_response;
};
template <>
struct RecordDecoder<UploadInit> {
  static constexpr auto decode = decode_upload_init;
};
template <>
struct RecordDecoder<DownloadInfo> {
  static constexpr auto decode = decode_download_info;
};
template <>
struct RecordDecoder<AuthTokens> {
  static constexpr auto decode = decode_auth_tokens;
};
template <>
struct RecordDecoder<RemoteFile> {
  static constexpr auto decode = decode_remote_file;
};

}  // namespace vx
