// Pre-signed storage addresses: HMAC-SHA256 over method, object path and
// expiry time, with a key generated once and kept in the data dir.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "outcome.h"

namespace vx::devserver {

class UrlSigner {
 public:
  // Reads the key file, creating it (mode 0600) when absent.
  static Outcome<UrlSigner> load_or_create(const std::filesystem::path& key_file,
                                           std::int64_t ttl_secs);

  // `origin` + `path` + "?expires=...&signature=...", valid for the TTL
  // counted from `now` (seconds since 1970).
  std::string sign(const std::string& origin, const std::string& method, const std::string& path,
                   std::int64_t now) const;
  // Nothing iff the signature covers exactly this method and path and has not
  // expired; otherwise why not.
  std::optional<std::string> check(const std::string& method, const std::string& path,
                                   const std::string& expires, const std::string& signature,
                                   std::int64_t now) const;

 private:
  UrlSigner(std::string key, std::int64_t ttl_secs) : key_(std::move(key)), ttl_secs_(ttl_secs) {}
  std::string mac(const std::string& method, const std::string& path,
                  const std::string& expires) const;

  std::string key_;
  std::int64_t ttl_secs_;
};

}  // namespace vx::devserver
