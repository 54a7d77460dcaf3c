// The system's subst.exe, run from the system folder.
#include "platform/subst.h"
#include "platform/windows/child_process.h"

namespace vx::platform {
namespace {

class ProcessSubstRunner final : public SubstRunner {
 public:
  // An error means that run_captured failed. Otherwise its ProcessOutput goes back unexamined, so
  // the caller has to judge from it whether subst did what was asked.
  Result<ProcessOutput, std::string> run(const std::vector<std::string>& arguments) override {
    auto ran = windows::run_captured(windows::system_program(L"subst.exe"), arguments);
    if (!ran) {
      return err("cannot start subst: " + ran.error());
    }
    return std::move(ran).value();
  }
};

}  // namespace

std::shared_ptr<SubstRunner> make_system_subst_runner() {
  return std::make_shared<ProcessSubstRunner>();
}

}  // namespace vx::platform
