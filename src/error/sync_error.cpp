/*
 * Builds errors through one factory per kind and renders them in two ways. All kinds share a
 * single text field, whose meaning depends on the kind, so display() and debug() switch on the
 * kind to label it. display() inserts the text as it is, while debug() passes it through quoted().
 */
#include "error/sync_error.h"

#include <fmt/format.h>

namespace vx {
namespace {

// A text as a quoted literal, with quotes, backslashes and control characters
// escaped, so a debug rendering always stays on one line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // unsigned char matters: where plain char is signed, the bytes of a UTF-8 sequence would be
  // negative and pass the c < 0x20 test below.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

SyncError SyncError::network(std::string detail) {
  return {Kind::Network, 0, std::move(detail), {}};
}
SyncError SyncError::api(std::uint16_t status, std::string message) {
  return {Kind::Api, status, std::move(message), {}};
}
SyncError SyncError::auth_expired() {
  return {Kind::AuthExpired, 0, {}, {}};
}
SyncError SyncError::io(std::string path, std::string source) {
  return {Kind::Io, 0, std::move(path), std::move(source)};
}
SyncError SyncError::io(std::string path, const std::error_code& ec) {
  return io(std::move(path), ec.message());
}
SyncError SyncError::database(std::string detail) {
  return {Kind::Database, 0, std::move(detail), {}};
}
SyncError SyncError::config(std::string text) {
  return {Kind::Config, 0, std::move(text), {}};
}

std::string SyncError::display() const {
  switch (kind_) {
    case Kind::Network:
      return "API request failed: " + text_;
    case Kind::Api:
      return fmt::format("API returned error {}: {}", status_, text_);
    case Kind::AuthExpired:
      return "Authentication expired \u2014 re-login required";
    case Kind::Io:
      return fmt::format("IO error on {}: {}", text_, source_);
    case Kind::Database:
      return "Database error: " + text_;
    case Kind::Config:
      return "Configuration error: " + text_;
  }
  // Reached only if kind_ holds a value outside the enum, since every kind returns above.
  return {};
}

std::string SyncError::debug() const {
  switch (kind_) {
    case Kind::Network:
      return "Network(" + quoted(text_) + ")";
    case Kind::Api:
      return fmt::format("Api {{ status: {}, message: {} }}", status_, quoted(text_));
    case Kind::AuthExpired:
      return "AuthExpired";
    case Kind::Io:
      return fmt::format("Io {{ path: {}, source: {} }}", quoted(text_), quoted(source_));
    case Kind::Database:
      return "Database(" + quoted(text_) + ")";
    case Kind::Config:
      return "Config(" + quoted(text_) + ")";
  }
  return {};
}

bool SyncError::is_retryable() const {
  if (kind_ == Kind::Network) {
    return true;
  }
  // No error is both retryable and an auth error: 503 is only the former, 401 only the latter, and
  // 404 is neither.
  return kind_ == Kind::Api && (status_ == 429 || (status_ >= 500 && status_ <= 599));
}

bool SyncError::is_auth_error() const {
  return kind_ == Kind::AuthExpired || (kind_ == Kind::Api && status_ == 401);
}

}  // namespace vx
