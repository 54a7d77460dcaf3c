/*
 * Turns an AuthError into the text shown to the user, adding the detail only for Network and
 * Server and the wait only for RateLimited.
 */
#include "auth/auth_error.h"

#include <fmt/format.h>

namespace vx::auth {

std::string AuthError::display() const {
  // Without a default label, compilers can warn when a new Kind is not handled here.
  switch (kind_) {
    case Kind::Network:
      return "Network error: " + detail();
    case Kind::AccessDenied:
      return "Access denied by user";
    case Kind::ExpiredToken:
      return "Device code expired";
    case Kind::TimedOut:
      return "Authorization timed out";
    case Kind::RateLimited:
      return fmt::format("Rate limited, retry after {}s", retry_after_secs());
    case Kind::SessionExpired:
      return "Session expired or revoked";
    case Kind::Cancelled:
      return "Login cancelled";
    case Kind::Server:
      return "Server error: " + detail();
  }
  return "unknown authentication error";
}

}  // namespace vx::auth
