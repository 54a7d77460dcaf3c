// xdg-open picks the handler the desktop is configured with. It is started
// directly (no shell), so the target reaches it as one argument, verbatim.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/launcher.h"
#include "platform/linux/xdg_open_launcher.h"

extern char** environ;

namespace vx::platform {
namespace {

class SpawningLauncher final : public Launcher {
 public:
  explicit SpawningLauncher(std::string program) : program_(std::move(program)) {}

  Result<void, std::string> open(std::string_view target) override {
    // The opener would read a leading '-' as one of its options.
    if (target.empty() || target.front() == '-') {
      return err(std::string("not a path or address to open"));
    }
    std::string argument(target);
    char* argv[] = {program_.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
      return err("cannot start " + program_ + ": " + std::strerror(rc));
    }
    reap_later(pid);
    return {};
  }

 private:
  // The handler may live as long as the browser it starts; collect its exit
  // status without making the caller wait for it.
  static void reap_later(pid_t pid) {
    try {
      std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the child stays a zombie until this process ends.
    }
  }

  std::string program_;
};

}  // namespace

std::unique_ptr<Launcher> make_xdg_open_launcher(std::string program) {
  return std::make_unique<SpawningLauncher>(std::move(program));
}

std::unique_ptr<Launcher> make_desktop_launcher() {
  return make_xdg_open_launcher("xdg-open");
}

}  // namespace vx::platform
