// What the service accepts as file names, checksums, media types and
// account fields. Each check returns the reason for a refusal, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::devserver {

// A relative path below the sync folder with "/" separators: 1..1024 bytes of
// valid UTF-8, no control character, no "\" or ":" (separators and streams on
// Windows), no leading or trailing "/", no empty, "." or ".." segment, no
// segment longer than 255 bytes.
std::optional<std::string> check_file_name(std::string_view name);

// 64 lower-case hexadecimal characters.
std::optional<std::string> check_checksum(std::string_view checksum);

// "type/subtype" (parameters allowed), printable ASCII, at most 255 bytes.
std::optional<std::string> check_media_type(std::string_view type);

// Something with one "@", printable, at most 254 bytes; display names 1..200
// bytes of UTF-8 without control characters.
std::optional<std::string> check_email(std::string_view email);
std::optional<std::string> check_display_name(std::string_view name);

bool is_valid_utf8(std::string_view text);

}  // namespace vx::devserver
