/*
 * Splits an absolute URL into its parts, and builds from them the request target and a shortened
 * form for messages. parse_url() cuts off scheme, fragment, query, path and userinfo in that order
 * and leaves the rest to split_host_port(). Nothing is percent-decoded, and the characters of host
 * and path are not checked, so a caller has to refuse what it will not send.
 */
#include "http/url_parts.h"

#include <algorithm>
#include <cctype>

namespace vx::detail {
namespace {

bool is_scheme(std::string_view text) {
  return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front())) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
         });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

std::optional<std::uint16_t> port_value(std::string_view text) {
  // The length cap keeps std::stoi() within range: five digits reach 99999 at most, which the
  // check below refuses. Leading zeros pass, so "00080" is 80.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  const int value = std::stoi(std::string(text));
  if (value < 1 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Splits "host[:port]" (the host may be a bracketed IPv6 literal).
bool split_host_port(std::string_view text, UrlParts& parts) {
  std::size_t host_end = 0;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      return false;
    }
    // The brackets stay part of the host: "[::1]:8080" gives host "[::1]" and port "8080".
    host_end = close + 1;
  } else {
    host_end = std::min(text.find(':'), text.size());
  }
  parts.host = std::string(text.substr(0, host_end));
  const std::string_view rest = text.substr(host_end);
  if (rest.empty()) {
    return true;
  }
  if (rest.front() != ':') {
    return false;
  }
  parts.port = std::string(rest.substr(1));
  // A bare colon, as in "host:", counts as no port written, and port_number() falls back to the
  // scheme's default.
  return parts.port.empty() || port_value(parts.port).has_value();
}

}  // namespace

std::uint16_t UrlParts::port_number() const {
  if (auto written = port_value(port)) {
    return *written;
  }
  if (scheme == "http") {
    return 80;
  }
  return scheme == "https" ? 443 : 0;
}

std::string UrlParts::request_target() const {
  std::string target = path.empty() ? "/" : path;
  if (query) {
    target += '?';
    target += *query;
  }
  return target;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos || !is_scheme(url.substr(0, separator))) {
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = lower(url.substr(0, separator));
  std::string_view rest = url.substr(separator + 3);
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const auto slash = std::min(rest.find('/'), rest.size());
  parts.path = std::string(rest.substr(slash));
  std::string_view authority = rest.substr(0, slash);
  // The last "@" ends the userinfo, so "u@v@host" names the host "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  if (!split_host_port(authority, parts)) {
    return std::nullopt;
  }
  return parts;
}

std::string redact_url_for_messages(std::string_view url) {
  const auto parts = parse_url(url);
  if (!parts) {
    return "(invalid url)";
  }
  std::string out = parts->scheme + "://" + parts->host;
  if (!parts->port.empty()) {
    out += ':' + parts->port;
  }
  out += parts->path.empty() ? "/" : parts->path;
  return out;
}

}  // namespace vx::detail
