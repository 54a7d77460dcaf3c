// The media type an upload is registered with, guessed from the file name.
#pragma once

#include <string>
#include <string_view>

namespace vx {

inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The media type registered for the extension of the last component of
// `relative_path`, compared without regard to letter case;
// "application/octet-stream" when it has no extension or the table has no
// entry for it.
std::string media_type_for(std::string_view relative_path);

}  // namespace vx
