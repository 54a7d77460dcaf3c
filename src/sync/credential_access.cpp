/*
 * Wraps a credential store in the interface the engine works with: each call goes straight to the
 * store and its result comes back unchanged, so no copy of the record is kept here that could go
 * stale.
 */
#include "sync/credential_access.h"

#include <utility>

namespace vx {
namespace {

class StoreCredentialAccess final : public CredentialAccess {
 public:
  explicit StoreCredentialAccess(auth::CredentialStore store) : store_(std::move(store)) {}

  Result<std::optional<auth::StoredCredentials>, std::string> load() override {
    return store_.load();
  }
  Result<void, std::string> update_tokens(std::string_view access_token,
                                          std::string_view refresh_token) override {
    return store_.update_tokens(access_token, refresh_token);
  }

 private:
  auth::CredentialStore store_;
};

}  // namespace

std::shared_ptr<CredentialAccess> credential_access_over(auth::CredentialStore store) {
  return std::make_shared<StoreCredentialAccess>(std::move(store));
}

}  // namespace vx
