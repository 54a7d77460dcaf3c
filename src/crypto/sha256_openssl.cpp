/*
 * Computes SHA-256 through OpenSSL's EVP interface, with one flag that keeps the first failure
 * until finish() turns it into an empty result.
 */
#include <openssl/evp.h>

#include "crypto/sha256.h"

namespace vx::detail {
namespace {

struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct Sha256::State {
  std::unique_ptr<EVP_MD_CTX, FreeDigest> digest{EVP_MD_CTX_new()};
  // Must stay declared after digest, which it reads. A context that could not be allocated makes
  // it false.
  bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::update(std::string_view bytes) {
  // An empty piece leaves the digest and the flag as they are.
  if (state_->ok && !bytes.empty()) {
    state_->ok = EVP_DigestUpdate(state_->digest.get(), bytes.data(), bytes.size()) == 1;
  }
  return state_->ok;
}

std::optional<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  unsigned size = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->digest.get(), digest.data(), &size) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace vx::detail
