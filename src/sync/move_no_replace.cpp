#include "sync/move_no_replace.h"

namespace vx {

Result<void, std::error_code> move_without_replacing(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  std::error_code ec;
  // Linking fails when `to` exists, so no file can appear there between a
  // check and the move.
  std::filesystem::create_hard_link(from, to, ec);
  if (!ec) {
    std::filesystem::remove(from, ec);
    return ec ? Result<void, std::error_code>(err(ec)) : Result<void, std::error_code>();
  }
  if (ec == std::errc::file_exists) {
    return err(ec);
  }
  // No hard links here (or `from` is a folder): check, then rename.
  std::error_code exists_ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, exists_ec))) {
    return err(std::make_error_code(std::errc::file_exists));
  }
  ec.clear();
  std::filesystem::rename(from, to, ec);
  if (ec) {
    return err(ec);
  }
  return {};
}

}  // namespace vx
