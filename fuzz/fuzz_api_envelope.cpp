// A response body read as the envelope of every record type. A decoded
// envelope, written out again, decodes to the same value; a decoded record
// matches the members of the body it came from.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "api/envelope.h"
#include "fuzz_support.h"

namespace {

using nlohmann::json;
using vx::fuzz::require;

// Checks the envelope decoder by reading one body as five record types in turn. check_envelope
// writes a decoded envelope as JSON and decodes that text again, while check_delta_members holds
// the decoded file list against a separate parse of the original body. The record type picks the
// to_json and same overloads, so a further record needs one of each and a call in the entry point.
// A refused body ends only the check at hand, after its error text has been looked at.
json to_json(const vx::RemoteFile& f) {
  json out = {{"id", f.id},
              {"file_name", f.file_name},
              {"file_size", f.file_size},
              {"file_type", f.file_type},
              {"updated_at", f.updated_at}};
  out["checksum"] = f.checksum ? json(*f.checksum) : json(nullptr);
  return out;
}

json to_json(const vx::DeltaResponse& d) {
  // Starts as an array because a default json is null: an empty change list has to be written as
  // [], not null.
  json changed = json::array();
  for (const auto& file : d.changed) {
    changed.push_back(to_json(file));
  }
  return {{"changed", changed}, {"deleted_ids", d.deleted_ids}, {"cursor", d.cursor}};
}

json to_json(const vx::UploadInit& u) {
  return {{"file_id", u.file_id}, {"upload_url", u.upload_url}};
}
json to_json(const vx::DownloadInfo& d) {
  // The doubled braces make an object with one member; a single pair would make a two-element
  // array.
  return {{"download_url", d.download_url}};
}
json to_json(const vx::AuthTokens& t) {
  return {{"access_token", t.access_token}, {"refresh_token", t.refresh_token}};
}

bool same(const vx::RemoteFile& a, const vx::RemoteFile& b) {
  return a == b;
}
bool same(const vx::DeltaResponse& a, const vx::DeltaResponse& b) {
  return a == b;
}
bool same(const vx::UploadInit& a, const vx::UploadInit& b) {
  return a == b;
}
bool same(const vx::DownloadInfo& a, const vx::DownloadInfo& b) {
  return a.download_url == b.download_url;
}
bool same(const vx::AuthTokens& a, const vx::AuthTokens& b) {
  return a.access_token == b.access_token && a.refresh_token == b.refresh_token;
}

template <class T>
json envelope_json(const vx::ApiEnvelope<T>& e) {
  // Absent data and error are written as null rather than left out, so the round trip also needs
  // the decoder to read null as absent.
  return {{"success", e.success},
          {"data", e.data ? to_json(*e.data) : json(nullptr)},
          {"error", e.error ? json(*e.error) : json(nullptr)}};
}

template <class T>
void check_envelope(std::string_view body) {
  const auto decoded = vx::decode_envelope_text<T>(body);
  // "last read" is the phrase after which nlohmann's parse errors quote the input, so finding it
  // means the library's message was passed on.
  if (!decoded) {
    // The refusal is logged; the body may hold tokens.
    require(decoded.error().find("last read") == std::string::npos, "a refusal quotes the body");
    return;
  }
  // dump() throws on a string that is not UTF-8, so a decoder that let one through would fail here
  // too.
  const auto again = vx::decode_envelope_text<T>(envelope_json(*decoded).dump());
  require(again.ok(), "a written envelope decodes");
  require(again->success == decoded->success, "success survives writing");
  require(again->error == decoded->error, "error survives writing");
  // Presence is compared first because the data comparison dereferences both sides after testing
  // only the first decoding.
  require(again->data.has_value() == decoded->data.has_value(), "data presence survives");
  if (decoded->data) {
    require(same(*again->data, *decoded->data), "data survives writing");
  }
}

// The decoded RemoteFile against its source object, member by member.
void check_remote_file(const json& source, const vx::RemoteFile& file) {
  require(source.at("id") == file.id && source.at("file_name") == file.file_name,
          "RemoteFile texts match the body");
  const json& size = source.at("file_size");
  // A literal such as 3.0 is a float to the parser and fails here, although its value equals 3.
  require(size.is_number_integer() && size.get<std::int64_t>() == file.file_size,
          "file_size is an integer literal of the body");
  const auto checksum = source.find("checksum");
  // A missing checksum and a null one both mean no value, while an empty string counts as present.
  // Only presence is compared here, not the text.
  require(file.checksum.has_value() == (checksum != source.end() && !checksum->is_null()),
          "checksum present iff the body has a non-null one");
}

void check_delta_members(std::string_view body) {
  const auto decoded = vx::decode_envelope_text<vx::DeltaResponse>(body);
  if (!decoded || !decoded->data) {
    return;
  }
  // parse() and at() throw on a malformed body or a missing member. This runs only after the
  // decoder accepted the body, so a throw means it accepted too much.
  const json root = json::parse(body);
  const json& changed = root.at("data").at("changed");
  // The loop below indexes the decoded list by the body's count, so the sizes are compared before
  // it.
  require(changed.size() == decoded->data->changed.size(), "every changed file is decoded");
  for (std::size_t i = 0; i < changed.size(); ++i) {
    check_remote_file(changed[i], decoded->data->changed[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = vx::fuzz::as_text(data, size);
  check_envelope<vx::DeltaResponse>(body);
  check_envelope<vx::UploadInit>(body);
  check_envelope<vx::DownloadInfo>(body);
  check_envelope<vx::AuthTokens>(body);
  check_envelope<vx::RemoteFile>(body);
  check_delta_members(body);
  return 0;
}
