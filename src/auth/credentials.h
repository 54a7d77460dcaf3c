// The signed-in user and the token pair kept for them across runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx::auth {

struct UserInfo {
  std::string id;  // the service's identifier: text, not a number
  std::string email;
  std::string name;  // shown to the user
  std::optional<std::string> practice_name;
  std::optional<std::string> avatar_url;

  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

// Stands in for the profile when the service has not sent one.
UserInfo default_user();

struct StoredCredentials {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t access_token_expires_at = 0;  // seconds since 1970-01-01 UTC
  std::uint64_t refresh_token_expires_at = 0;
  UserInfo user;

  friend bool operator==(const StoredCredentials&, const StoredCredentials&) = default;
};

// Lifetimes assumed where the service has not said how long tokens live.
inline constexpr std::uint64_t kAssumedAccessLifetime = 900;       // 15 minutes
inline constexpr std::uint64_t kAssumedRefreshLifetime = 2592000;  // 30 days

// Iff the record can still be refreshed at `now`: only then is it a session.
inline bool is_live(const StoredCredentials& credentials, std::uint64_t now) {
  return now < credentials.refresh_token_expires_at;
}

}  // namespace vx::auth
