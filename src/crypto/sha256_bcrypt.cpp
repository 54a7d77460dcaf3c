/*
 * Computes SHA-256 through Windows BCrypt. The constructor opens the provider and the hash,
 * update() feeds it and finish() takes the result; one shared flag records the first failure and
 * stops later calls.
 */
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "crypto/sha256.h"

namespace vx::detail {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;

  State() {
    // The hash needs the open provider, so the second call is skipped when the first fails, and
    // its handle stays null for the destructor.
    ok = succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
         succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  // Releases in reverse order of creation, the hash before its provider.
  ~State() {
    if (hash != nullptr) {
      BCryptDestroyHash(hash);
    }
    if (algorithm != nullptr) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::update(std::string_view bytes) {
  // BCrypt takes at most 4 GiB - 1 per call.
  while (state_->ok && !bytes.empty()) {
    // With a 64-bit size_t, 5 GiB goes in as 4294967295 bytes and then 1073741825.
    const auto piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    state_->ok = succeeded(BCryptHashData(state_->hash, data, static_cast<ULONG>(piece), 0));
    bytes.remove_prefix(piece);
  }
  return state_->ok;
}

std::optional<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  if (!state_->ok || !succeeded(BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace vx::detail
