// The name of this computer, as the user would recognise it in a list of
// signed-in devices.
#pragma once

#include <string>
#include <string_view>

namespace vx::platform {

// Stands in for the computer's name when it cannot be read.
inline constexpr std::string_view kUnknownDeviceName = "Windows PC";

// The computer's network host name as valid UTF-8 (bytes that are not UTF-8
// become U+FFFD), or kUnknownDeviceName when it cannot be read or is empty.
std::string device_name();

}  // namespace vx::platform
