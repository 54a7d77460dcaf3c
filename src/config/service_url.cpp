#include "config/service_url.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace vx {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of the authority that follows "scheme://", without user info,
// port or IPv6 brackets; empty when the authority holds a character no host
// may hold, so nothing can hide a second host behind the first.
std::string host_of(std::string_view rest) {
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  for (const char c : authority) {
    if (c == '\\' || static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      return {};
    }
  }
  std::string_view host = authority.substr(authority.rfind('@') + 1);
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    return close == std::string_view::npos ? std::string() : lower(host.substr(1, close - 1));
  }
  return lower(host.substr(0, host.find(':')));
}

// Four decimal parts of at most 255 whose first is 127.
bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  while (!host.empty()) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) {
      break;
    }
    host.remove_prefix(dot + 1);
    if (host.empty()) {
      return false;  // a trailing dot
    }
  }
  return parts == 4;
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "localhost." || host == "::1" ||
         host == "0:0:0:0:0:0:0:1" || is_ipv4_loopback(host);
}

}  // namespace

SyncResult<void> check_service_url(std::string_view key, std::string_view url) {
  const auto separator = url.find("://");
  const std::string scheme =
      separator == std::string_view::npos ? std::string() : lower(url.substr(0, separator));
  const std::string host =
      separator == std::string_view::npos ? std::string() : host_of(url.substr(separator + 3));
  if (!host.empty() && (scheme == "https" || (scheme == "http" && is_loopback(host)))) {
    return {};
  }
  return err(SyncError::config(
      fmt::format("`{}` must be an https:// address (plain http:// is accepted only for "
                  "127.0.0.0/8, ::1 and localhost), found \"{}\"",
                  key, url)));
}

}  // namespace vx
