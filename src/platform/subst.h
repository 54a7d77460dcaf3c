// The system program "subst", which maps a drive letter onto a folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "error/result.h"

namespace vx::platform {

// How one run ended. The captured streams are raw bytes.
struct ProcessOutput {
  bool success = false;     // exited with status 0
  std::string status_text;  // the platform's text for the exit status
  std::string standard_output;
  std::string standard_error;
};

// Safe to use from any thread.
class SubstRunner {
 public:
  virtual ~SubstRunner() = default;

  // Runs "subst" with `arguments`, without a console window, capturing both
  // output streams, and waits for it to end. An error (one line of text)
  // iff the program could not be started.
  [[nodiscard]] virtual Result<ProcessOutput, std::string> run(
      const std::vector<std::string>& arguments) = 0;
};

// The system's "subst" (Linux: there is none; every run fails to start).
std::shared_ptr<SubstRunner> make_system_subst_runner();

}  // namespace vx::platform
