/*
 * Supplies a placeholder profile, with both optional members left unset.
 */
#include "auth/credentials.h"

namespace vx::auth {

UserInfo default_user() {
  return UserInfo{"", "", "Vellumox User", std::nullopt, std::nullopt};
}

}  // namespace vx::auth
