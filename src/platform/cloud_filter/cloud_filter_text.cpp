#include "platform/cloud_filter/cloud_filter_text.h"

#include "platform/lossy_text.h"

namespace vx::platform::cf {

CfStringView view_of(const CfChar* text) {
  return text == nullptr ? CfStringView{} : CfStringView{text};
}

std::filesystem::path path_from_platform(CfStringView text) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(text));
#else
  const std::wstring units(text.begin(), text.end());
  return std::filesystem::path(native_utf8_lossy(units));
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
  const std::string valid = utf8_lossy(text);
  CfString out;
  out.reserve(valid.size());
  std::size_t i = 0;
  while (i < valid.size()) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    }
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<CfChar>(0xD800 + (cp >> 10));
      out += static_cast<CfChar>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<CfChar>(cp);
    }
  }
  return out;
}

}  // namespace vx::platform::cf
