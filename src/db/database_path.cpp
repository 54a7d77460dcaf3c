#include "db/database_path.h"

#include <cstdint>
#include <string_view>

namespace vx::sqlite {
namespace {

// True iff `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;  // the smallest code point of that length
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      minimum = 0x10000;
    } else {
      return false;
    }
    std::uint32_t code = lead & (0x7F >> length);
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

SyncResult<std::string> database_path_text(const std::filesystem::path& path) {
  std::string text;
  try {
    const std::u8string utf8 = path.u8string();
    text.assign(utf8.begin(), utf8.end());
  } catch (const std::exception& e) {  // a native name with no UTF-8 form
    return err(SyncError::database(std::string("database path is not valid Unicode: ") + e.what()));
  }
  if (text.find('\0') != std::string::npos) {
    return err(SyncError::database("database path contains a NUL character"));
  }
  if (!is_valid_utf8(text)) {
    return err(SyncError::database("database path is not valid UTF-8"));
  }
  return text;
}

}  // namespace vx::sqlite
