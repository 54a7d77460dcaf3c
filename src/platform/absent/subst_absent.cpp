// Linux has no "subst" program.
#include "platform/subst.h"

namespace vx::platform {
namespace {

class AbsentSubstRunner final : public SubstRunner {
 public:
  // Ignores the arguments and starts no process, so the error means subst never ran, not that it
  // ran and failed.
  Result<ProcessOutput, std::string> run(const std::vector<std::string>&) override {
    return err(std::string("subst is not available on this system"));
  }
};

}  // namespace

std::shared_ptr<SubstRunner> make_system_subst_runner() {
  return std::make_shared<AbsentSubstRunner>();
}

}  // namespace vx::platform
