/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 error codes into OsError values with a
 * readable message.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include "text/utf8.h"

namespace vx::platform::windows {

std::wstring to_wide(std::string_view text) {
  return utf8_to_utf16_lossy(text);
}

std::string to_utf8(std::wstring_view text) {
  return utf16_to_utf8_lossy(text);
}

std::string error_text(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
  // the cast of a pointer to the pointer.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    text = to_utf8(std::wstring_view(buffer, length));
  }
  LocalFree(buffer);
  // System messages usually end in CR LF, which would break up a log line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    text = "error " + std::to_string(code);
  }
  return text;
}

OsError os_error(std::uint32_t code) {
  return OsError{code, error_text(code)};
}

OsError last_os_error() {
  return os_error(GetLastError());
}

}  // namespace vx::platform::windows
