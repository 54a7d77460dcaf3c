// Text for logs and keys from bytes and paths the OS hands over. Invalid
// sequences become U+FFFD, so the result is always valid UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vx::platform {

namespace lossy_detail {

inline void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline constexpr char32_t kReplacement = 0xFFFD;

}  // namespace lossy_detail

// `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07, min = 0x10000;
    }
    std::size_t taken = 1;
    bool valid = length != 0;
    while (valid && taken < length) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
      ++taken;
      // Reject overlong forms, surrogates and values above U+10FFFF early,
      // so the bad lead byte alone is replaced.
      if (taken == 2 &&
          ((length == 3 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F))) ||
           (length == 4 && ((lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F))))) {
        valid = false;
        taken = 1;
        break;
      }
    }
    if (valid && cp >= min) {
      lossy_detail::append_code_point(out, cp);
      i += length;
    } else {
      lossy_detail::append_code_point(out, lossy_detail::kReplacement);
      i += taken;
    }
  }
  return out;
}

// A path's native text (UTF-8 bytes on Linux, UTF-16 on Windows) as UTF-8;
// each overload compiles only for its own character type. Unpaired
// surrogates of UTF-16 become U+FFFD.
inline std::string native_utf8_lossy(const std::string& native) {
  return utf8_lossy(native);
}

inline std::string native_utf8_lossy(const std::wstring& wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    auto unit = static_cast<char32_t>(wide[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
      const auto low = static_cast<char32_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        lossy_detail::append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = lossy_detail::kReplacement;
    }
    lossy_detail::append_code_point(out, unit);
  }
  return out;
}

// `path` as UTF-8 text in its native form (native separators kept).
inline std::string path_utf8_lossy(const std::filesystem::path& path) {
  return native_utf8_lossy(path.native());
}

}  // namespace vx::platform
