// Random identifiers, SHA-256 and HMAC-SHA256 over OpenSSL.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace vx::devserver {

// `bytes` random bytes from the OS generator, as lower-case hex / base64url.
std::string random_hex(std::size_t bytes);
std::string random_base64url(std::size_t bytes);

std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// Compares in time independent of where the texts differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Incremental SHA-256 for streamed bodies.
class Sha256 {
 public:
  Sha256();
  void update(const char* data, std::size_t size);
  // REQUIRES: called once.
  std::string final_hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace vx::devserver
