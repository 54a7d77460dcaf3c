/*
 * Records the arguments of each run, then answers with the responder, or with exit code 0 if none
 * is set.
 */
#include "platform/sim/sim_subst.h"

namespace vx::platform::sim {

ProcessOutput exited(int code, std::string standard_output, std::string standard_error) {
  return {code == 0, "exit code: " + std::to_string(code), std::move(standard_output),
          std::move(standard_error)};
}

void SimSubstRunner::set_responder(SubstResponder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<std::vector<std::string>> SimSubstRunner::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

Result<ProcessOutput, std::string> SimSubstRunner::run(const std::vector<std::string>& arguments) {
  SubstResponder responder;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the responder is asked, so runs it fails are listed too.
    runs_.push_back(arguments);
    // Copied so that it is called without the mutex; a responder may then call runs() or
    // set_responder() without deadlock.
    responder = responder_;
  }
  if (!responder) {
    return exited(0);
  }
  return responder(arguments);
}

}  // namespace vx::platform::sim
