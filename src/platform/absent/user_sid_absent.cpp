// Linux users have no SID; Windows names a Unix user "S-1-22-1-{uid}", and
// that form keeps identifiers built from it per-user and well-formed.
#include <unistd.h>

#include <string>

#include "platform/user_sid.h"

namespace vx::platform {
namespace {

class UnixUserSidSource final : public UserSidSource {
 public:
  Result<std::string, OsError> current_user_sid() override {
    return "S-1-22-1-" + std::to_string(::getuid());
  }
};

}  // namespace

std::shared_ptr<UserSidSource> make_process_user_sid_source() {
  return std::make_shared<UnixUserSidSource>();
}

}  // namespace vx::platform
