// The per-user secret store: small secrets (token records) kept by the
// operating system for the signed-in user, addressed by a service name and an
// account name. Linux: the Secret Service on the session bus; Windows: the
// Credential Manager.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx::platform {

// The largest secret the Windows Credential Manager keeps. Stores with this
// limit refuse a larger secret; the Secret Service has none.
inline constexpr std::size_t kCredentialManagerMaxSecretBytes = 2560;

struct SecretError {
  enum class Kind {
    NoEntry,    // nothing is stored under the service and account
    Ambiguous,  // more than one stored item matches the service and account
    Other,      // the store failed; `message` says how
  };
  Kind kind = Kind::Other;
  // The store's own description. Never contains a secret.
  std::string message;
};

// One entry of the store. Each call is a single atomic store operation, so
// concurrent readers see either the old or the new secret.
// Safe to use from any thread.
class SecretEntry {
 public:
  virtual ~SecretEntry() = default;

  // The stored secret. NoEntry iff nothing matches; Ambiguous iff several
  // stored items match.
  [[nodiscard]] virtual Result<std::string, SecretError> read() = 0;

  // Stores `secret`, replacing an earlier one. On failure (a secret over the
  // store's size limit included) the previous secret stays in place.
  [[nodiscard]] virtual Result<void, SecretError> write(std::string_view secret) = 0;

  // Deletes every item that matches. NoEntry iff there was none.
  [[nodiscard]] virtual Result<void, SecretError> erase() = 0;
};

// Entries of distinct (service, account) pairs never see each other's secret.
// Safe to use from any thread.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Fails iff a name is unusable (empty, not UTF-8) or the store cannot be
  // reached. Opening does not create anything.
  [[nodiscard]] virtual Result<std::unique_ptr<SecretEntry>, SecretError> open(
      std::string_view service, std::string_view account) = 0;
};

// The signed-in user's own secret store.
std::shared_ptr<SecretStore> make_user_secret_store();

}  // namespace vx::platform
