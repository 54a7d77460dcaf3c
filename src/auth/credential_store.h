// Keeps the signed-in user's StoredCredentials across runs, as one entry of
// the per-user secret store. Stateless: every call opens the entry, does one
// read, write or delete, and lets it go, so several threads (start-up, the
// token refresher, the engine) may call it at once.
//
// Failures are one line of text with a fixed prefix ("keyring load error: ...");
// no secret ever appears in them or in the log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/credentials.h"
#include "clock/clock.h"
#include "error/result.h"
#include "platform/secret_store.h"

namespace vx::auth {

inline constexpr std::string_view kCredentialService = "com.vellumox.qorv";
inline constexpr std::string_view kCredentialAccount = "device_credentials";
// Where older versions kept the two tokens, as two bare secrets.
inline constexpr std::string_view kLegacyService = "com.vellumox.sync";
inline constexpr std::string_view kLegacyAccessAccount = "access_token";
inline constexpr std::string_view kLegacyRefreshAccount = "refresh_token";

class CredentialStore {
 public:
  // `clock`'s calendar time dates the assumed token lifetimes.
  explicit CredentialStore(std::shared_ptr<platform::SecretStore> secrets,
                           std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>());

  // The stored record; nothing if none is stored, or if several items match
  // (they are deleted, as by clear(), whatever the delete's outcome).
  // Expiry times are not looked at.
  Result<std::optional<StoredCredentials>, std::string> load() const;

  // Stores `credentials`, replacing any earlier record. On failure the
  // earlier record stays.
  Result<void, std::string> save(const StoredCredentials& credentials) const;

  // Deletes the record; deleting a missing record succeeds.
  Result<void, std::string> clear() const;

  // Replaces both tokens of the stored record and sets the assumed lifetimes
  // from now; the user stays. "no credentials to update" iff none is stored;
  // a load error is returned unchanged.
  Result<void, std::string> update_tokens(std::string_view access_token,
                                          std::string_view refresh_token) const;

  // Moves a token pair left by older versions (two bare secrets) into the
  // record, unless a record exists already, and deletes the old entries.
  // Changes nothing while only one old token is present. Idempotent.
  void migrate_legacy_tokens() const;

 private:
  std::shared_ptr<platform::SecretStore> secrets_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vx::auth
