// ApiEnvelope<T>: the object every file-sync endpoint answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/records.h"
#include "api/strict_json.h"
#include "error/result.h"

namespace vx {

template <class T>
struct ApiEnvelope {
  bool success = false;              // decoded, but nothing acts on it
  std::optional<T> data;             // absent when missing or null
  std::optional<std::string> error;  // absent when missing or null
};

// Decodes a whole response body: exactly one JSON value (whitespace around
// it allowed), no member twice in any object, `success` a boolean, `data`
// null or a decodable T, `error` null or a string.
template <class T>
Result<ApiEnvelope<T>, std::string> decode_envelope_text(std::string_view body) {
  auto parsed = parse_strict_json(body);
  if (!parsed) {
    return err(std::move(parsed).error());
  }
  const nlohmann::json& root = *parsed;
  if (!root.is_object()) {
    return err(std::string("expected an object"));
  }
  ApiEnvelope<T> envelope;
  VX_TRY_ASSIGN(envelope.success, required_bool(root, "success"));
  VX_TRY_ASSIGN(envelope.error, optional_string(root, "error"));
  if (const nlohmann::json* data = optional_member(root, "data")) {
    auto record = RecordDecoder<T>::decode(*data);
    if (!record) {
      return err("data: " + std::move(record).error());
    }
    envelope.data = std::move(record).value();
  }
  return envelope;
}

}  // namespace vx
