// UTF-8 text to and from the UTF-16 that Win32 calls take, and the system's
// description of a Win32 error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace vx::platform::windows {

// `text` as UTF-16, ill-formed parts replaced by U+FFFD (see text/utf8.h).
std::wstring to_wide(std::string_view text);
// `text` as UTF-8, unpaired surrogates replaced by U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's message for `code` (a Win32 error or HRESULT), one line.
std::string error_text(std::uint32_t code);
// OsError of `code` with the system's message.
OsError os_error(std::uint32_t code);
// OsError of the calling thread's last Win32 error.
OsError last_os_error();

}  // namespace vx::platform::windows
