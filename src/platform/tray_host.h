// The notification-area icon: its image, tooltip and context menu, and the
// message loop that delivers what the user does with them. Linux: a
// StatusNotifierItem with a dbusmenu on the session bus, or the terminal
// tray (lines on standard input and output) for machines without a desktop.
//
// A host is used from the thread that created it, and only from there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace vx::platform {

// 8 bits per channel, straight (not premultiplied) alpha, rows top to bottom.
struct TrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct TrayMenuItem {
  enum class Kind { Text, Separator };
  Kind kind = Kind::Text;
  std::string label;  // Text only
  bool enabled = false;
};

// Menu items are named by their index in the menu given to add_icon().
using TrayItemIndex = std::size_t;

enum class TrayMouseButton { Left, Right, Middle };

struct TrayIconEvent {
  enum class Kind { ButtonDown, ButtonUp, DoubleClick, Hover };
  Kind kind = Kind::ButtonUp;
  TrayMouseButton button = TrayMouseButton::Left;

  friend bool operator==(const TrayIconEvent&, const TrayIconEvent&) = default;
};

class TrayHost {
 public:
  // Removes the icon and its menu, if shown.
  virtual ~TrayHost() = default;

  // Shows the icon with `image`, `tooltip` and `menu`. The error says which
  // part could not be created.
  // REQUIRES: called once, before any other call.
  [[nodiscard]] virtual Result<void, std::string> add_icon(
      const TrayImage& image, std::string_view tooltip, const std::vector<TrayMenuItem>& menu) = 0;

  [[nodiscard]] virtual Result<void, std::string> set_tooltip(std::string_view tooltip) = 0;

  // REQUIRES: `index` names a Text item of the menu.
  [[nodiscard]] virtual Result<void, std::string> set_item(TrayItemIndex index,
                                                           std::string_view label,
                                                           bool enabled) = 0;

  // Waits until a message arrives or `deadline` has passed, then dispatches
  // every pending message. An error iff the loop itself failed.
  [[nodiscard]] virtual Result<void, std::string> pump(
      std::chrono::steady_clock::time_point deadline) = 0;

  // The items chosen since the last call, oldest first. Only enabled Text
  // items are ever chosen.
  virtual std::vector<TrayItemIndex> take_selections() = 0;

  // The mouse events on the icon since the last call, oldest first.
  virtual std::vector<TrayIconEvent> take_icon_events() = 0;
};

// The desktop's notification area: a StatusNotifierItem on the session bus.
// Fails iff the session bus cannot be reached; a missing
// StatusNotifierWatcher is only logged (a watcher may appear later).
Result<std::unique_ptr<TrayHost>, std::string> make_desktop_tray_host();

// The terminal tray. Writes "tooltip: {text}" and "item {position}: {label}"
// (plus " (disabled)") to `output_fd` for every change, positions counted
// from 1 and separators never written; the first pump() writes the whole
// state first.
// Reads lines from `input_fd`: the label of an enabled item chooses it,
// "click" is a left click on the icon; anything else is refused with a line
// on `error_fd`. End of input changes nothing.
std::unique_ptr<TrayHost> make_terminal_tray_host(int input_fd, int output_fd, int error_fd);

}  // namespace vx::platform
