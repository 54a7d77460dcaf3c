// A "subst" whose runs are recorded and answered by a responder the test
// sets (by default: every run succeeds with no output).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/subst.h"

namespace vx::platform::sim {

using SubstResponder =
    std::function<Result<ProcessOutput, std::string>(const std::vector<std::string>&)>;

class SimSubstRunner final : public SubstRunner {
 public:
  void set_responder(SubstResponder responder);
  std::vector<std::vector<std::string>> runs() const;

  Result<ProcessOutput, std::string> run(const std::vector<std::string>& arguments) override;

 private:
  mutable std::mutex mutex_;
  SubstResponder responder_;
  std::vector<std::vector<std::string>> runs_;
};

// A run that ended with `code`, as Windows describes it ("exit code: 1").
ProcessOutput exited(int code, std::string standard_output = {}, std::string standard_error = {});

}  // namespace vx::platform::sim
