// Records shared by the sign-in tests.
#pragma once

#include <cstdint>
#include <string>

#include "auth/credentials.h"

namespace vx::testing {

inline auth::UserInfo sample_user() {
  return auth::UserInfo{"42", "ann@example.test", "Ann Example", "North Clinic", std::nullopt};
}

// A record whose tokens name `now`, so records of different times differ.
inline auth::StoredCredentials sample_credentials(std::uint64_t now) {
  return auth::StoredCredentials{"access-" + std::to_string(now), "refresh-" + std::to_string(now),
                                 now + 900, now + 86400, sample_user()};
}

}  // namespace vx::testing
