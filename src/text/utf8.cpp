#include "text/utf8.h"

#include <cstdint>

namespace vx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;  // kReplacement when not valid
  std::size_t length;   // bytes taken: the sequence, or the ill-formed subpart
  bool valid;
};

// The sequence at the start of `bytes` (not empty). The allowed range of
// each second byte rules out overlong forms, surrogates and values above
// U+10FFFF as early as possible, which is what makes an ill-formed subpart
// maximal.
Decoded decode_one(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      return {kReplacement, i, false};
    }
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if (next < low || next > high) {
      return {kReplacement, i, false};
    }
    code = (code << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, length, true};
}

bool is_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}
bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point that starts at units[i], and how many units it takes;
// kReplacement for an unpaired surrogate (or, where wchar_t is wider than
// 16 bits, a unit that is no code point).
std::pair<char32_t, std::size_t> utf16_at(std::wstring_view units, std::size_t i) {
  const auto unit = static_cast<char32_t>(units[i]);
  if (is_high_surrogate(unit) && i + 1 < units.size() &&
      is_low_surrogate(static_cast<char32_t>(units[i + 1]))) {
    const auto low = static_cast<char32_t>(units[i + 1]);
    return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 2};
  }
  if (is_surrogate(unit) || unit > 0x10FFFF) {
    return {kReplacement, 1};
  }
  return {unit, 1};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Decoded decoded = decode_one(bytes);
    if (!decoded.valid) {
      return false;
    }
    bytes.remove_prefix(decoded.length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t valid_from = 0;  // valid bytes from here on are copied in one piece
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Decoded decoded = decode_one(bytes.substr(at));
    if (!decoded.valid) {
      out.append(bytes.substr(valid_from, at - valid_from));
      out += kReplacementUtf8;
      valid_from = at + decoded.length;
    }
    at += decoded.length;
  }
  out.append(bytes.substr(valid_from));
  return out;
}

std::string utf16_to_utf8_lossy(std::wstring_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    const auto [code, taken] = utf16_at(units, i);
    append_utf8(out, code);
    i += taken;
  }
  return out;
}

bool is_valid_utf16(std::wstring_view units) {
  for (std::size_t i = 0; i < units.size();) {
    const auto [code, taken] = utf16_at(units, i);
    if (code == kReplacement && static_cast<char32_t>(units[i]) != kReplacement) {
      return false;
    }
    i += taken;
  }
  return true;
}

std::wstring utf8_to_utf16_lossy(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded decoded = decode_one(bytes);
    const char32_t code = decoded.code_point;
    if (code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

}  // namespace vx
