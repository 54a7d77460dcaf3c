// How a sign-in or a token refresh failed, with the text the user is shown.
#pragma once

#include <cstdint>
#include <string>

namespace vx::auth {

class AuthError {
 public:
  enum class Kind {
    Network,         // not sent, no answer, or an answer that cannot be read
    AccessDenied,    // the user refused the sign-in
    ExpiredToken,    // the service says the device code expired
    TimedOut,        // the poll window ran out on our clock
    RateLimited,     // the device-code request was answered 429
    SessionExpired,  // the refresh token is no longer accepted
    Cancelled,       // the sign-in was cancelled here
    Server,          // any other failure the service reported
  };

  static AuthError network(std::string detail) {
    return AuthError(Kind::Network, std::move(detail));
  }
  static AuthError access_denied() { return AuthError(Kind::AccessDenied); }
  static AuthError expired_token() { return AuthError(Kind::ExpiredToken); }
  static AuthError timed_out() { return AuthError(Kind::TimedOut); }
  static AuthError rate_limited(std::uint64_t retry_after_secs) {
    return AuthError(Kind::RateLimited, {}, retry_after_secs);
  }
  static AuthError session_expired() { return AuthError(Kind::SessionExpired); }
  static AuthError cancelled() { return AuthError(Kind::Cancelled); }
  static AuthError server(std::string detail) { return AuthError(Kind::Server, std::move(detail)); }

  Kind kind() const { return kind_; }
  // Empty unless kind() is Network or Server.
  const std::string& detail() const { return detail_; }
  // 0 unless kind() is RateLimited.
  std::uint64_t retry_after_secs() const { return retry_after_secs_; }

  // "Network error: {detail}", "Access denied by user", "Device code expired",
  // "Authorization timed out", "Rate limited, retry after {n}s",
  // "Session expired or revoked", "Login cancelled", "Server error: {detail}".
  std::string display() const;

  friend bool operator==(const AuthError&, const AuthError&) = default;

 private:
  explicit AuthError(Kind kind, std::string detail = {}, std::uint64_t retry_after_secs = 0)
      : kind_(kind), detail_(std::move(detail)), retry_after_secs_(retry_after_secs) {}

  Kind kind_;
  std::string detail_;
  std::uint64_t retry_after_secs_;
};

}  // namespace vx::auth
