// The order in which the folder walk visits a folder's entries: by name,
// byte for byte, a folder's name counted with a '/' after it. Depth first,
// that is the order of the files' relative paths themselves ("a/b.txt"
// before "a/b/c.txt", as '.' < '/'), so a walk can be merged with rows
// sorted by path instead of looking each file up.
#pragma once

#include <algorithm>
#include <string_view>

namespace vx::platform {

struct WalkOrderKey {
  std::string_view name;  // as it appears in relative paths (UTF-8 on Windows)
  bool is_folder = false;
};

// True iff `a` is visited before `b` (a strict weak order).
inline bool walks_before(const WalkOrderKey& a, const WalkOrderKey& b) {
  const std::size_t common = std::min(a.name.size(), b.name.size());
  if (const int head = a.name.substr(0, common).compare(b.name.substr(0, common)); head != 0) {
    return head < 0;
  }
  // Past the shared bytes a key goes on with its name's next byte, with the
  // '/' after a folder's name, or not at all. Names hold no '/', so equal
  // next bytes here mean equal keys.
  const auto next = [common](const WalkOrderKey& key) {
    if (key.name.size() > common) {
      return static_cast<int>(static_cast<unsigned char>(key.name[common]));
    }
    return key.is_folder ? static_cast<int>('/') : -1;
  };
  return next(a) < next(b);
}

}  // namespace vx::platform
