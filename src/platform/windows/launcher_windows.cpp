// The shell opens a target with the handler the user chose for it.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/launcher.h"
#include "platform/windows/wide_text.h"
#include "text/utf8.h"

namespace vx::platform {
namespace {

class ShellLauncher final : public Launcher {
 public:
  Result<void, std::string> open(std::string_view target) override {
    // A leading '-' would read as an option of whatever handles it.
    if (target.empty() || target.front() == '-' || !is_valid_utf8(target)) {
      return err(std::string("not a path or address to open"));
    }
    // Anything shaped like an address ("scheme:...") other than a web
    // address or a drive path is refused: the shell would run a protocol
    // handler for it.
    const auto colon = target.find(':');
    if (colon != std::string_view::npos && colon != 1 && !target.starts_with("http://") &&
        !target.starts_with("https://")) {
      return err(std::string("not a path or address to open"));
    }
    const std::wstring wide = windows::to_wide(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      return err("cannot open " + std::string(target) + ": " + windows::error_text(GetLastError()));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Launcher> make_desktop_launcher() {
  return std::make_unique<ShellLauncher>();
}

}  // namespace vx::platform
