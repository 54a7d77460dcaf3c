// The security identifier of the user the process runs as, in its string
// form ("S-1-5-21-...").
#pragma once

#include <memory>
#include <string>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// Safe to use from any thread.
class UserSidSource {
 public:
  virtual ~UserSidSource() = default;

  // The current user's SID text, or the error of the failed lookup.
  [[nodiscard]] virtual Result<std::string, OsError> current_user_sid() = 0;
};

// The process's own user. Linux has no SIDs and answers with the SID that
// Windows gives Unix users, "S-1-22-1-{uid}".
std::shared_ptr<UserSidSource> make_process_user_sid_source();

}  // namespace vx::platform
