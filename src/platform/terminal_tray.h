// The terminal tray's menu and its line protocol, free of the operating
// system: the OS part only waits for input bytes and writes lines.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"
#include "platform/tray_host.h"

namespace vx::platform {

// Standard input, output and error as the terminal tray uses them. Used
// from the tray's thread only.
class TerminalIo {
 public:
  virtual ~TerminalIo() = default;

  struct Input {
    enum class Kind { Bytes, TimedOut, Ended };
    Kind kind = Kind::TimedOut;
    std::string bytes;  // Bytes only, never empty
  };
  // Waits until input bytes arrive, the input ends (or cannot be read any
  // more), or `deadline` passes. An error iff waiting itself failed.
  [[nodiscard]] virtual Result<Input, std::string> read(
      std::chrono::steady_clock::time_point deadline) = 0;

  // Write `line` and a line break in full, unbuffered; a reader that has
  // gone is not told anything.
  virtual void write_output(std::string_view line) = 0;
  virtual void write_error(std::string_view line) = 0;
};

// The terminal tray of make_terminal_tray_host() over `io`.
std::unique_ptr<TrayHost> make_terminal_tray_host(std::unique_ptr<TerminalIo> io);

}  // namespace vx::platform
