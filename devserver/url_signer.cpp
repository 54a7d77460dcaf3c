/*
 * Signs storage addresses and checks them later without keeping any record of those issued. sign()
 * and check() both go through mac(), so they agree on what is covered as long as method, path and
 * expiry are passed in the same form. The key comes from a file, so addresses stay valid across
 * restarts.
 */
#include "url_signer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "crypto.h"

namespace vx::devserver {
namespace {

// Exactly 64 lower-case hex digits; even a trailing newline in the file makes the key invalid.
bool is_hex_key(const std::string& key) {
  return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

Outcome<UrlSigner> UrlSigner::load_or_create(const std::filesystem::path& key_file,
                                             std::int64_t ttl_secs) {
  // O_EXCL lets only the creator of the file write a key. When the open fails, because the file
  // exists or for another reason, the code goes on to read, and an unreadable file is refused
  // below as a bad key.
  const int fd = ::open(key_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string key = random_hex(32);
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!written)
      return Outcome<UrlSigner>::refused("cannot write " + key_file.string());
  }
  std::ifstream in(key_file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string key = text.str();
  if (!is_hex_key(key))
    return Outcome<UrlSigner>::refused("bad signing key in " + key_file.string());
  return UrlSigner(key, ttl_secs);
}

std::string UrlSigner::mac(const std::string& method, const std::string& path,
                           const std::string& expires) const {
  // The newlines keep the fields apart: joined directly, path "/a1" with expiry "23" and path "/a"
  // with "123" would sign the same text.
  return hmac_sha256_hex(key_, method + "\n" + path + "\n" + expires);
}

std::string UrlSigner::sign(const std::string& origin, const std::string& method,
                            const std::string& path, std::int64_t now) const {
  const std::string expires = std::to_string(now + ttl_secs_);
  return origin + path + "?expires=" + expires + "&signature=" + mac(method, path, expires);
}

std::optional<std::string> UrlSigner::check(const std::string& method, const std::string& path,
                                            const std::string& expires,
                                            const std::string& signature, std::int64_t now) const {
  if (expires.empty() || signature.empty())
    return "the address is not signed";
  // Comes before the number is parsed, since stoll throws on text that is not a number.
  if (!equal_in_constant_time(mac(method, path, expires), signature)) {
    return "the signature does not match";
  }
  // The expiry is covered by the signature, so it is the number we wrote.
  if (now >= std::stoll(expires))
    return "the address has expired";
  return std::nullopt;
}

}  // namespace vx::devserver
