// SyncError: the one error type of configuration, database, REST client and
// engine code. Each kind has a fixed display text (what logs and
// notifications print) and a debug rendering (kind name and payload).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "error/result.h"

namespace vx {

class SyncError {
 public:
  enum class Kind {
    Network,
    Api,
    AuthExpired,
    Io,
    Database,
    Config,
  };

  // `detail` is the HTTP client's error text.
  static SyncError network(std::string detail);
  static SyncError api(std::uint16_t status, std::string message);
  static SyncError auth_expired();
  // `source` is the operating system's description of the failure.
  static SyncError io(std::string path, std::string source);
  static SyncError io(std::string path, const std::error_code& ec);
  // `detail` is the SQLite wrapper's error text.
  static SyncError database(std::string detail);
  static SyncError config(std::string text);

  Kind kind() const { return kind_; }
  // Api only: the HTTP status.
  std::uint16_t status() const { return status_; }
  // Api: message; Io: path; Network/Database: detail; Config: the carried
  // text; empty otherwise.
  const std::string& text() const { return text_; }
  // Io only: the operating system's description.
  const std::string& source() const { return source_; }

  // The fixed human-readable message, e.g. "API returned error 503: ".
  std::string display() const;
  // Kind name and payload, e.g. `Api { status: 503, message: "" }`.
  std::string debug() const;

  // True for Network, and for Api with status 429 or 500..599.
  bool is_retryable() const;
  // True for AuthExpired, and for Api with status exactly 401.
  bool is_auth_error() const;

  friend bool operator==(const SyncError&, const SyncError&) = default;

 private:
  SyncError(Kind kind, std::uint16_t status, std::string text, std::string source)
      : kind_(kind), status_(status), text_(std::move(text)), source_(std::move(source)) {}

  Kind kind_;
  std::uint16_t status_;
  std::string text_;
  std::string source_;
};

template <class T>
using SyncResult = Result<T, SyncError>;

}  // namespace vx
