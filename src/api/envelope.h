// ApiEnvelope<T>: the object every file-sync endpoint answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/records.h"
#include "error/result.h"
#include "json/document.h"
#include "json/members.h"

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
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(body));
  const json::Value root = document.root();
  ApiEnvelope<T> envelope;
  VX_TRY_ASSIGN(envelope.success, json::bool_member(root, "success"));
  VX_TRY_ASSIGN(envelope.error, json::optional_string_member(root, "error"));
  if (const std::optional<json::Value> data = json::optional_member(root, "data")) {
    auto record = RecordDecoder<T>::decode(*data);
    if (!record) {
      return err("data: " + std::move(record).error());
    }
    envelope.data = std::move(record).value();
  }
  return envelope;
}

}  // namespace vx
