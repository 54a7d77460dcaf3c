// The tray icon: a PNG built into the program, decoded for the platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "error/result.h"
#include "platform/tray_host.h"

namespace vx::tray {

// The icon's PNG bytes (512 x 512, 8-bit RGBA), embedded at build time.
std::span<const std::uint8_t> embedded_icon_png();

// Decodes a PNG of any colour type into 8-bit RGBA. The error describes
// why the bytes are not a usable image.
Result<platform::TrayImage, std::string> decode_png(std::span<const std::uint8_t> png);

}  // namespace vx::tray
