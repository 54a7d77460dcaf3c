// How the engine reaches the stored sign-in: it re-reads the record when its
// client lacks tokens and writes a refreshed pair back. An interface, so tests
// can hand the engine a store of their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/credential_store.h"
#include "auth/credentials.h"
#include "error/result.h"

namespace vx {

// REQUIRES: safe to call from any thread.
class CredentialAccess {
 public:
  virtual ~CredentialAccess() = default;

  // The stored record, nothing when none is stored, or the store's error
  // text. Expiry times are not looked at.
  virtual Result<std::optional<auth::StoredCredentials>, std::string> load() = 0;

  // Replaces both stored tokens; "no credentials to update" when nothing is
  // stored.
  virtual Result<void, std::string> update_tokens(std::string_view access_token,
                                                  std::string_view refresh_token) = 0;
};

// The real thing: the credential store over the user's secret store.
std::shared_ptr<CredentialAccess> credential_access_over(auth::CredentialStore store);

}  // namespace vx
