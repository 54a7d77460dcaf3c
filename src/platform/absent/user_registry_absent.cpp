// Linux has no registry: nothing is there to open or delete, and nothing
// can be written.
#include "platform/user_registry.h"

namespace vx::platform {
namespace {

OsError not_found() {
  return {kErrorFileNotFound, "The system cannot find the file specified."};
}

class AbsentUserRegistry final : public UserRegistry {
 public:
  Result<std::unique_ptr<RegistryKey>, OsError> create_key(std::string_view) override {
    return err(OsError{kErrorNotSupported, "The request is not supported."});
  }
  Result<std::unique_ptr<RegistryKey>, OsError> open_key_for_write(std::string_view) override {
    return err(not_found());
  }
  Result<void, OsError> delete_tree(std::string_view) override { return err(not_found()); }
};

}  // namespace

std::shared_ptr<UserRegistry> make_user_registry() {
  return std::make_shared<AbsentUserRegistry>();
}

}  // namespace vx::platform
