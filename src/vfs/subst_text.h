// Captured output of "subst" as message text.
#pragma once

#include <string>
#include <string_view>

namespace vx::vfs {

// `bytes` decoded as UTF-8 (invalid sequences replaced) with surrounding
// whitespace removed.
std::string trimmed_text(std::string_view bytes);

}  // namespace vx::vfs
