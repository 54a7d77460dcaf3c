#include "tray/tooltip_text.h"

namespace vx::tray {
namespace {

// Length in bytes of the UTF-8 sequence starting at `at`, or 1 for a byte
// that does not start a valid sequence.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    length = 2;
  }
  if (at + length > text.size()) {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

}  // namespace

std::string cut_tooltip(std::string_view text) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = sequence_length(text, at);
    // Only characters outside the Basic Multilingual Plane (four UTF-8
    // bytes) need a surrogate pair.
    const std::size_t needed = length == 4 ? 2 : 1;
    if (units + needed > kTooltipUnits) {
      break;
    }
    units += needed;
    at += length;
  }
  return std::string(text.substr(0, at));
}

}  // namespace vx::tray
