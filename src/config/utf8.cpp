/*
 * Checks UTF-8 by decoding each sequence to its code point and testing that number against the
 * limits. The lead byte picks a row of a small table, and the first malformed sequence ends the
 * scan.
 */
#include "config/utf8.h"

#include <cstdint>

namespace vx {
namespace {

// Lead-byte forms of multi-byte sequences.
struct Form {
  std::uint8_t mask;
  std::uint8_t value;
  std::size_t length;
  std::uint32_t minimum;  // smaller code points must use a shorter form
};
constexpr Form kForms[] = {
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

const Form* form_of(std::uint8_t lead) {
  for (const auto& form : kForms) {
    if ((lead & form.mask) == form.value) {
      return &form;
    }
  }
  return nullptr;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const Form* form = form_of(lead);
    // A stray continuation byte such as 0x80 matches no form, and a sequence cut short by the end
    // is refused before its absent bytes are read.
    if (form == nullptr || bytes.size() - i < form->length) {
      return false;
    }
    // The bits outside the mask are payload: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    std::uint32_t code = lead & static_cast<std::uint8_t>(~form->mask);
    for (std::size_t k = 1; k < form->length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code < form->minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += form->length;
  }
  return true;
}

}  // namespace vx
