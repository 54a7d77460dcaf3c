// Percent-encoding for the two places outside text enters a URL.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// application/x-www-form-urlencoded: alphanumerics and "*-._" stay, a
// space becomes "+", every other byte becomes %XX (upper-case hex).
std::string form_encode(std::string_view text);

// One path segment: unreserved characters (alphanumerics and "-._~") stay,
// every other byte becomes %XX, so "/", "?", "#" and ".." can never change
// which endpoint a request reaches. "." and ".." are encoded as well.
std::string encode_path_segment(std::string_view text);

}  // namespace vx
