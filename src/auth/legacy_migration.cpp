// CredentialStore::migrate_legacy_tokens: older versions kept the access and
// the refresh token as two bare secrets under another service name.
#include "auth/credential_store.h"
#include "log/log.h"

namespace vx::auth {
namespace {

// Any failure, a missing entry included, counts as no token.
std::optional<std::string> read_legacy(platform::SecretStore& secrets, std::string_view account) {
  auto entry = secrets.open(kLegacyService, account);
  if (!entry) {
    return std::nullopt;
  }
  auto secret = (*entry)->read();
  if (!secret) {
    return std::nullopt;
  }
  return std::move(secret).value();
}

void delete_legacy(platform::SecretStore& secrets, std::string_view account) {
  if (auto entry = secrets.open(kLegacyService, account)) {
    (void)(*entry)->erase();
  }
}

}  // namespace

void CredentialStore::migrate_legacy_tokens() const {
  auto access_token = read_legacy(*secrets_, kLegacyAccessAccount);
  auto refresh_token = read_legacy(*secrets_, kLegacyRefreshAccount);
  if (!access_token || !refresh_token) {
    return;
  }
  const auto current = load();
  const bool have_record = current.ok() && current->has_value();
  if (!have_record) {
    const std::uint64_t now = unix_seconds(*clock_);
    const StoredCredentials migrated{std::move(*access_token), std::move(*refresh_token),
                                     now + kAssumedAccessLifetime, now + kAssumedRefreshLifetime,
                                     default_user()};
    if (auto saved = save(migrated); !saved) {
      log::warn(log::kAuthCredentials, "failed to migrate legacy tokens: {}", saved.error());
    }
  }
  delete_legacy(*secrets_, kLegacyAccessAccount);
  delete_legacy(*secrets_, kLegacyRefreshAccount);
}

}  // namespace vx::auth
