// HttpError: why an HTTP exchange failed below the status level. Its
// display text is what SyncError::network and the sign-in errors carry.
// It never contains a token, a header value or a URL's query string.
#pragma once

#include <string>

namespace vx {

class HttpError {
 public:
  enum class Kind {
    Connect,    // name resolution, connection refused, connect time limit
    Tls,        // handshake or certificate verification
    Timeout,    // the total time limit, or the low-speed rule that replaces it
    Transfer,   // sending the request or receiving the response
    Body,       // reading or decoding the response body
    Cancelled,  // the awaiting task was cancelled or the client shut down
    Setup,      // the request could not be built
  };

  HttpError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  // A body that does not decode as the expected record.
  static HttpError decode(std::string detail) {
    return {Kind::Body, "error decoding response body: " + std::move(detail)};
  }

  Kind kind() const { return kind_; }
  // One line, e.g. "error sending request for url (http://127.0.0.1:9/x):
  // Couldn't connect to server".
  const std::string& display() const { return text_; }

  friend bool operator==(const HttpError&, const HttpError&) = default;

 private:
  Kind kind_;
  std::string text_;
};

}  // namespace vx
