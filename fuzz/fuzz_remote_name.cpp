// Remote keys from a peer we do not trust. A key that passes the check joins
// to a path strictly below the sync folder, with one component per key
// component and none of them "." or ".."; it maps back to the same key and is
// not ignored. local_path_for refuses exactly what the check refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "sync/ignore_rule.h"
#include "sync/relative_path.h"
#include "sync/remote_name.h"
#include "text/utf8.h"

namespace {

using vx::fuzz::require;

const std::filesystem::path kFolder = "/home/user/Vellumox";

// The names a remote key may hold are those of the system the client runs on.
#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

bool strictly_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto normal = path.lexically_normal();
  const auto relative = normal.lexically_relative(folder);
  if (relative.empty() || relative.is_absolute()) {
    return false;
  }
  for (const auto& part : relative) {
    if (part == "..") {
      return false;
    }
  }
  return relative != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key = vx::fuzz::as_text(data, size);
  const auto fault = vx::check_remote_name(key);
  const auto path = vx::local_path_for(kFolder, key);
  require(path.ok() == !fault.has_value(), "local_path_for refuses iff the check does");
  if (fault) {
    require(path.error() == *fault, "both give the same reason");
    require(!vx::to_text(*fault).empty(), "every reason has a text");
    return 0;
  }
  require(key.find('\\') == std::string_view::npos && key.find('\0') == std::string_view::npos,
          "accepted keys hold no backslash or NUL");
  require(strictly_below(*path, kFolder), "an accepted key stays strictly below the folder");
  // Windows trims trailing dots and spaces and reads "C:" as a drive, so
  // there no accepted component may be only dots and spaces or begin with a
  // drive; elsewhere such names are ordinary.
  std::size_t key_parts = 0;
  for (std::size_t start = 0; start <= key.size(); ++key_parts) {
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string_view part = key.substr(start, end - start);
    if (kWindowsNames) {
      require(part.find_first_not_of(". ") != std::string_view::npos, "no component Windows trims");
      const bool letter = (part[0] | 0x20) >= 'a' && (part[0] | 0x20) <= 'z';
      require(part.size() < 2 || !letter || part[1] != ':', "no component with a drive");
    }
    start = end + 1;
  }
  std::size_t added = 0;
  for (const auto& part : path->lexically_relative(kFolder)) {
    require(part != "." && part != ".." && !part.empty(), "no dot or empty component");
    ++added;
  }
  require(added == key_parts, "one path component per key component");
  require(!vx::should_ignore(*path), "an accepted key is not ignored");
  if (vx::is_valid_utf8(key)) {
    require(vx::to_relative_path(*path, kFolder) == key, "the path maps back to the key");
  }
  return 0;
}
