// UTF-8 checks and conversions for text that arrives from outside: file
// names, response bodies, stored files, the environment. Every lossy
// conversion follows one rule: each maximal ill-formed subpart becomes one
// U+FFFD, as Unicode recommends ("\xE2\x82" then the end is one
// replacement; "\xFF\xFF" is two; an unpaired UTF-16 surrogate is one).
#pragma once

#include <string>
#include <string_view>

namespace vx {

// U+FFFD REPLACEMENT CHARACTER as UTF-8.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// True iff `bytes` is well-formed UTF-8: shortest forms only, no surrogate
// code points, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as well-formed UTF-8, ill-formed parts replaced.
std::string utf8_lossy(std::string_view bytes);

// UTF-16 code units (Windows' wide text) as UTF-8, unpaired surrogates
// replaced.
std::string utf16_to_utf8_lossy(std::wstring_view units);

// True iff `units` is well-formed UTF-16 (every surrogate paired).
bool is_valid_utf16(std::wstring_view units);

// UTF-8 as UTF-16 code units, ill-formed parts replaced.
std::wstring utf8_to_utf16_lossy(std::string_view bytes);

}  // namespace vx
