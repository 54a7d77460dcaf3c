#include "sync/tree_walk.h"

#include <system_error>

namespace vx {

void walk_regular_files(const std::filesystem::path& root,
                        const std::function<void(const std::filesystem::path&)>& visit) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  const std::filesystem::directory_iterator end;
  while (!ec && it != end) {
    std::error_code status_ec;
    const auto status = it->symlink_status(status_ec);
    if (!status_ec) {
      if (std::filesystem::is_directory(status)) {
        walk_regular_files(it->path(), visit);
      } else if (std::filesystem::is_regular_file(status)) {
        visit(it->path());
      }
    }
    it.increment(ec);
  }
}

}  // namespace vx
