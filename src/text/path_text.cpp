/*
 * Converts through UTF-16 on Windows and works on the raw bytes elsewhere; both branches define
 * the same four functions, so the last one needs no platform case.
 */
#include "text/path_text.h"

#include "text/utf8.h"

namespace vx {

#ifdef _WIN32

std::string native_utf8_lossy(std::wstring_view native) {
  return utf16_to_utf8_lossy(native);
}

bool native_is_text(std::wstring_view native) {
  return is_valid_utf16(native);
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
  if (!is_valid_utf16(path.native())) {
    return std::nullopt;
  }
  // Nothing is replaced here, as the check above has ruled out unpaired surrogates.
  return utf16_to_utf8_lossy(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(utf8_to_utf16_lossy(text));
}

#else

std::string native_utf8_lossy(std::string_view native) {
  // Distinct names can give one text: bytes 61 FF and 61 FE both become "a" plus U+FFFD.
  return utf8_lossy(native);
}

bool native_is_text(std::string_view native) {
  return is_valid_utf8(native);
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) {
    return std::nullopt;
  }
  return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

#endif

std::string path_utf8_lossy(const std::filesystem::path& path) {
  return native_utf8_lossy(path.native());
}

}  // namespace vx
