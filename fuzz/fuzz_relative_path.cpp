// Relative keys. Input: a folder and a path text, cut at a 0xFF byte. The key
// is always UTF-8 without "\"; for a path inside the folder it spells the
// path's components below the folder and, when no name holds a "\", has no
// leading "/" and no empty or "." component.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "sync/relative_path.h"
#include "text/utf8.h"

namespace {

using vx::fuzz::require;

// The components of `text` below nothing: "/"-separated, dropping the empty
// ones and ".".
std::string named_parts_joined(std::string_view text) {
  std::string joined;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") {
      joined += joined.empty() ? "" : "/";
      joined += part;
    }
    start = end + 1;
  }
  return joined;
}

void check_key_shape(const std::string& key) {
  require(vx::is_valid_utf8(key), "the key is UTF-8");
  require(key.find('\\') == std::string::npos, "the key holds no backslash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = vx::fuzz::split_fields(vx::fuzz::as_text(data, size), 2);
  const std::filesystem::path folder(fields[0]);
  check_key_shape(vx::to_relative_path(std::filesystem::path(fields[1]), folder));

  // A path inside the folder, built as text so a leading "/" cannot replace it.
  if (named_parts_joined(fields[0]).empty() || fields[0].front() != '/') {
    return 0;
  }
  const std::filesystem::path inside(fields[0] + "/" + fields[1]);
  const std::string key = vx::to_relative_path(inside, folder);
  check_key_shape(key);
  // A "\" inside a Linux file name becomes "/" by design; only names
  // without one are bound to come out as clean keys.
  if (fields[1].find('\\') == std::string::npos) {
    require(!key.starts_with('/'), "no leading separator");
    require(key.find("//") == std::string::npos && !key.ends_with('/'), "no empty component");
    require(key != "." && !key.starts_with("./") && key.find("/./") == std::string::npos &&
                !key.ends_with("/."),
            "no dot component");
  }
  std::string expected = vx::utf8_lossy(named_parts_joined(fields[1]));
  std::replace(expected.begin(), expected.end(), '\\', '/');
  require(key == expected, "the key spells the components below the folder");
  return 0;
}
