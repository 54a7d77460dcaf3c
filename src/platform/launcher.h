// Opens a web address or a local file or folder with the user's default
// handler (browser, file manager, editor).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx::platform {

// Safe to use from any thread.
class Launcher {
 public:
  virtual ~Launcher() = default;

  // Starts the default handler for `target` and returns without waiting for
  // it. An error (one line of text) iff the handler could not be started or
  // `target` is not something to open (empty, or shaped like an option).
  [[nodiscard]] virtual Result<void, std::string> open(std::string_view target) = 0;
};

// The desktop's launcher (Linux: xdg-open).
std::unique_ptr<Launcher> make_desktop_launcher();

}  // namespace vx::platform
