#include "sync/tree_walk.h"

#include <system_error>

namespace vx {

void walk_regular_files(const std::filesystem::path& root,
                        const std::function<void(const std::filesystem::path&)>& visit) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  const std::filesystem::directory_iterator end;
  while (!ec && it != end) {
    // The entry's own type as the directory listing reported it, so most
    // entries cost no extra system call; a symbolic link is never followed.
    std::error_code status_ec;
    const bool link = it->is_symlink(status_ec);
    const bool folder = !status_ec && !link && it->is_directory(status_ec);
    const bool file = !status_ec && !link && !folder && it->is_regular_file(status_ec);
    if (!status_ec && folder) {
      walk_regular_files(it->path(), visit);
    } else if (!status_ec && file) {
      visit(it->path());
    }
    it.increment(ec);
  }
}

}  // namespace vx
