// The notification area keeps at most 127 UTF-16 code units of a tooltip
// (128 with the terminating zero).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::tray {

inline constexpr std::size_t kTooltipUnits = 127;

// The longest prefix of `text` (UTF-8) that fits in kTooltipUnits UTF-16
// code units. A character is never split: one that needs a surrogate pair
// and would straddle the limit is left out whole. A byte that is not part of
// valid UTF-8 counts as one unit and is kept as it is.
std::string cut_tooltip(std::string_view text);

}  // namespace vx::tray
