// Internal: the parts of an absolute URL that a driver connects with and
// that messages may show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::detail {

struct UrlParts {
  std::string scheme;                   // lower-cased
  std::string userinfo;                 // what precedes "@" in the authority; may carry a password
  std::string host;                     // as written; an IPv6 literal keeps its brackets
  std::string port;                     // as written, empty when the URL names none
  std::string path;                     // from the "/" after the authority; may be empty
  std::optional<std::string> query;     // after "?", without it
  std::optional<std::string> fragment;  // after "#", without it

  // The port the URL reaches: the written one, else the scheme's (80 for
  // http, 443 for https, 0 for other schemes).
  std::uint16_t port_number() const;
  // What an HTTP request line carries: the path ("/" when empty) and the
  // query.
  std::string request_target() const;
};

// The parts of "scheme://authority[/path][?query][#fragment]"; nothing when
// `url` has no such shape or a port that is not a number in 1..65535.
std::optional<UrlParts> parse_url(std::string_view url);

// scheme://host[:port]/path of `url`: no credentials, query or fragment,
// which may carry secrets (pre-signed signatures). "(invalid url)" when
// `url` does not parse.
std::string redact_url_for_messages(std::string_view url);

}  // namespace vx::detail
