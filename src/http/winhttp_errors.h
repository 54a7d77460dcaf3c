// Internal: the errors WinHTTP reports (its own codes, and the Winsock and
// system codes it passes on) as HttpError kinds and message texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "http/http_error.h"

namespace vx::detail {

struct WinHttpErrorEntry {
  std::uint32_t code;
  HttpError::Kind kind;
  std::string_view text;
};

// Every code the table knows, each once.
std::span<const WinHttpErrorEntry> winhttp_error_table();

// The kind of `code`; Transfer for a code the table does not know.
HttpError::Kind winhttp_error_kind(std::uint32_t code);
// "text (WinHTTP error N)", or "WinHTTP error N" for an unknown code.
std::string winhttp_error_text(std::uint32_t code);

}  // namespace vx::detail
