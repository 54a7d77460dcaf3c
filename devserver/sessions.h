// Signed-in sessions: one access and one refresh token each. Tokens are
// random and opaque; only their SHA-256 is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clock.h"
#include "sqlite_db.h"

namespace vx::devserver {

struct TokenLifetimes {
  std::int64_t access_secs = 900;
  std::int64_t refresh_secs = 2592000;
};

struct IssuedTokens {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::int64_t refresh_expires_in = 0;
  std::string scope;
};

inline constexpr const char* kFullScope = "sync:read sync:write files:read files:write";

class Sessions {
 public:
  Sessions(Database& db, const Clock& clock, TokenLifetimes lifetimes)
      : db_(db), clock_(clock), lifetimes_(lifetimes) {}

  IssuedTokens issue(const std::string& user_id, const std::string& scope);
  // The user whose unexpired, unrevoked access token this is.
  std::optional<std::string> user_for_access_token(const std::string& token);
  // Replaces both tokens of the session the refresh token belongs to; the old
  // pair stops working. Nothing when the refresh token is unknown, expired,
  // revoked or already rotated.
  std::optional<IssuedTokens> rotate(const std::string& refresh_token);
  void expire_all(const std::string& user_id, bool include_refresh);
  void revoke_all(const std::string& user_id);

 private:
  Database& db_;
  const Clock& clock_;
  TokenLifetimes lifetimes_;
};

}  // namespace vx::devserver
