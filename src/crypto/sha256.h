// Internal: the system's SHA-256 (OpenSSL on Linux, BCrypt on Windows),
// chosen by file in CMake.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vx::detail {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once any step of the digest has failed; it stays failed.
  bool update(std::string_view bytes);
  // REQUIRES: called once, after the last update.
  std::optional<Sha256Digest> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx::detail
