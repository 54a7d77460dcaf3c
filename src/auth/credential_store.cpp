/*
 * Keeps the credentials as one JSON text in a single entry of the secret store. Each operation
 * opens that entry anew through open_record, and failures at any stage become text with a prefix
 * naming the stage. update_tokens is built from load and save, so their rules and error texts
 * apply to it too.
 */
#include "auth/credential_store.h"

#include "auth/credentials_json.h"

namespace vx::auth {

using platform::SecretError;

CredentialStore::CredentialStore(std::shared_ptr<platform::SecretStore> secrets,
                                 std::shared_ptr<const Clock> clock)
    : secrets_(std::move(secrets)), clock_(std::move(clock)) {}

namespace {

// Success does not mean that a record exists; a missing one shows up later, as NoEntry from read
// or erase.
Result<std::unique_ptr<platform::SecretEntry>, std::string> open_record(
    platform::SecretStore& secrets) {
  auto entry = secrets.open(kCredentialService, kCredentialAccount);
  if (!entry) {
    return err("keyring entry error: " + entry.error().message);
  }
  return std::move(entry).value();
}

}  // namespace

Result<std::optional<StoredCredentials>, std::string> CredentialStore::load() const {
  VX_TRY_ASSIGN(const auto entry, open_record(*secrets_));
  auto secret = entry->read();
  if (!secret) {
    switch (secret.error().kind) {
      // Having no record is the normal signed-out state, so it is a success with an empty result,
      // not an error.
      case SecretError::Kind::NoEntry:
        return std::optional<StoredCredentials>();
      case SecretError::Kind::Ambiguous:
        // Which of the records is current cannot be known: start afresh.
        (void)clear();
        return std::optional<StoredCredentials>();
      case SecretError::Kind::Other:
        break;
    }
    return err("keyring load error: " + secret.error().message);
  }
  // A record that cannot be decoded is reported as an error and left in place, not treated as
  // absent.
  auto credentials = credentials_from_json(*secret);
  if (!credentials) {
    return err("deserialize error: " + credentials.error());
  }
  return std::optional<StoredCredentials>(std::move(credentials).value());
}

Result<void, std::string> CredentialStore::save(const StoredCredentials& credentials) const {
  // Converted before the entry is opened, so credentials that cannot be serialised leave the
  // stored record untouched.
  auto text = credentials_to_json(credentials);
  if (!text) {
    return err("serialize error: " + text.error());
  }
  VX_TRY_ASSIGN(const auto entry, open_record(*secrets_));
  if (auto written = entry->write(*text); !written) {
    return err("keyring save error: " + written.error().message);
  }
  return {};
}

Result<void, std::string> CredentialStore::clear() const {
  VX_TRY_ASSIGN(const auto entry, open_record(*secrets_));
  auto erased = entry->erase();
  if (!erased && erased.error().kind != SecretError::Kind::NoEntry) {
    return err("keyring clear error: " + erased.error().message);
  }
  return {};
}

Result<void, std::string> CredentialStore::update_tokens(std::string_view access_token,
                                                         std::string_view refresh_token) const {
  VX_TRY_ASSIGN(auto stored, load());
  // Also reached when load() found several matching items, since it then clears them and yields
  // nothing.
  if (!stored) {
    return err(std::string("no credentials to update"));
  }
  // One clock reading serves both expiry times, so they count from the same instant.
  const std::uint64_t now = unix_seconds(*clock_);
  stored->access_token = access_token;
  stored->refresh_token = refresh_token;
  stored->access_token_expires_at = now + kAssumedAccessLifetime;
  stored->refresh_token_expires_at = now + kAssumedRefreshLifetime;
  // Writes the whole record back; the members not set above keep the values just loaded.
  return save(*stored);
}

}  // namespace vx::auth
