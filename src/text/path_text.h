// Paths as UTF-8 text and back, without exceptions. A native name need not
// be valid Unicode (Linux names are bytes; Windows names are UTF-16 that may
// hold unpaired surrogates), and libstdc++ throws converting such a name on
// Windows, so code that turns paths into text goes through these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The path's native text (native separators kept) as UTF-8, ill-formed
// parts replaced: for logs, messages and keys.
std::string path_utf8_lossy(const std::filesystem::path& path);

// The same for native text not held in a path, such as one name of a
// folder's listing.
std::string native_utf8_lossy(std::basic_string_view<std::filesystem::path::value_type> native);

// True iff the native text has an exact UTF-8 form (valid UTF-8 on Linux,
// UTF-16 with every surrogate paired on Windows).
bool native_is_text(std::basic_string_view<std::filesystem::path::value_type> native);

// The path's native text as UTF-8, or nothing when the name has no exact
// UTF-8 form: for text that is stored and read back as the same path.
std::optional<std::string> path_utf8(const std::filesystem::path& path);

// The path that UTF-8 `text` names. On Linux the bytes are the name, as
// they are; on Windows ill-formed parts become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace vx
