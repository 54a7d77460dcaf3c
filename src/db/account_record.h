// The account a state database belongs to: every row and the cursor were
// made with this account's session.
#pragma once

#include <string>

namespace vx {

struct AccountRecord {
  std::string user_id;  // the service's user id
  std::string email;    // names the folder its files are moved to on a switch

  friend bool operator==(const AccountRecord&, const AccountRecord&) = default;
};

}  // namespace vx
