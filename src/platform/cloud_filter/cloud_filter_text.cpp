/*
 * Converts text between the platform's UTF-16 and our paths, unchanged on Windows and by way of
 * UTF-8 elsewhere.
 */
#include "platform/cloud_filter/cloud_filter_text.h"

#include "text/utf8.h"

namespace vx::platform::cf {

CfStringView view_of(const CfChar* text) {
  return text == nullptr ? CfStringView{} : CfStringView{text};
}

std::filesystem::path path_from_platform(CfStringView text) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(text));
#else
  return std::filesystem::path(utf16_to_utf8_lossy(std::wstring(text.begin(), text.end())));
#endif
}

CfString path_to_platform(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.native();
#else
  return utf16_from_utf8(path.native());
#endif
}

CfString utf16_from_utf8(std::string_view text) {
  // Units are copied one for one, so a surrogate pair stays two units even where wchar_t is wider.
  const std::wstring units = utf8_to_utf16_lossy(text);
  return CfString(units.begin(), units.end());
}

}  // namespace vx::platform::cf
