// Text between the platform's UTF-16 and our paths and UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/cloud_filter/cloud_filter_api.h"

namespace vx::platform::cf {

using CfString = std::basic_string<CfChar>;
using CfStringView = std::basic_string_view<CfChar>;

// The characters at `text` up to its NUL; empty for a null pointer.
CfStringView view_of(const CfChar* text);

// A path the platform gave. Windows keeps its UTF-16 as it is; elsewhere it
// becomes UTF-8, unpaired surrogates replaced by U+FFFD.
std::filesystem::path path_from_platform(CfStringView text);

// A path for the platform (Windows: its native text).
CfString path_to_platform(const std::filesystem::path& path);

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
CfString utf16_from_utf8(std::string_view text);

}  // namespace vx::platform::cf
