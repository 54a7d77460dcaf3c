#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "platform/file_name_rules.h"

namespace vx::platform {
namespace {

// Characters Win32 refuses in a name or reads as syntax: ":" opens an
// alternate data stream, "?" and "*" are wildcards.
bool has_reserved_character(std::string_view component) {
  return std::any_of(component.begin(), component.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view(R"(<>:"/\|?*)").find(c) != std::string_view::npos;
  });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "NUL", "nul.txt" and "COM1 .log" all open a device, whatever follows the
// first dot.
bool names_device(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  if (std::any_of(kDevices.begin(), kDevices.end(),
                  [&](std::string_view device) { return equals_ignoring_case(base, device); })) {
    return true;
  }
  // COM0-9 and LPT0-9, and with a superscript 1, 2 or 3.
  for (std::string_view port : {"COM", "LPT"}) {
    if (base.size() < 4 || !equals_ignoring_case(base.substr(0, 3), port)) {
      continue;
    }
    const std::string_view number = base.substr(3);
    if ((number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00b9" ||
        number == "\u00b2" || number == "\u00b3") {
      return true;
    }
  }
  return false;
}

bool starts_with_drive(std::string_view component) {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return component.size() >= 2 && is_letter(component[0]) && component[1] == ':';
}

// UTF-16 units of UTF-8 `text`: one per sequence, two for a four-byte one.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;
    }
  }
  return units;
}

}  // namespace

NameReading read_name(std::string_view component) {
  constexpr std::size_t kMaxNameUnits = 255;
  if (utf16_units(component) > kMaxNameUnits) {
    return NameReading::TooLong;
  }
  // Win32 drops trailing dots and spaces: ".. " is "..", "a." the file "a".
  if (component.find_first_not_of(". ") == std::string_view::npos) {
    return NameReading::CurrentOrParent;
  }
  if (starts_with_drive(component)) {
    return NameReading::Drive;
  }
  if (component.back() == '.' || component.back() == ' ' || has_reserved_character(component) ||
      names_device(component)) {
    return NameReading::SomethingElse;
  }
  return NameReading::OwnFile;
}

}  // namespace vx::platform
