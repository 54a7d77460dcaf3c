#include "sync/folder_identity.h"

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vx {
namespace {

constexpr std::string_view kSetting = "sync_folder_id";
constexpr std::size_t kMaxMarkerBytes = 64;

std::optional<std::string> read_marker(const std::filesystem::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(kMaxMarkerBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  if (text.empty() || text.size() > kMaxMarkerBytes) {
    return std::nullopt;
  }
  return text;
}

bool write_marker(const std::filesystem::path& marker, const std::string& id) {
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << id << '\n';
  out.close();
  return static_cast<bool>(out);
}

std::string new_identity(RandomSource& random) {
  return fmt::format("{:016x}{:016x}", random.next_u64(), random.next_u64());
}

}  // namespace

bool check_sync_folder(const std::filesystem::path& folder, StateStore& store,
                       RandomSource& random) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return false;
  }
  const auto recorded = store.get_setting(kSetting);
  if (!recorded) {
    return false;
  }
  const auto marker_path = folder / std::string(kFolderMarker);
  const auto marker = read_marker(marker_path);
  if (*recorded) {
    return marker && *marker == **recorded;
  }
  if (std::filesystem::exists(std::filesystem::symlink_status(marker_path, ec)) && !marker) {
    return false;  // something unreadable under our name: leave it alone
  }
  const std::string id = marker ? *marker : new_identity(random);
  if (!marker && !write_marker(marker_path, id)) {
    return false;
  }
  return store.set_setting(kSetting, id).ok();
}

bool sync_folder_known(StateStore& store) {
  const auto recorded = store.get_setting(kSetting);
  if (!recorded || *recorded) {
    return true;
  }
  const auto rows = store.count_rows();
  return !rows || *rows > 0;
}

}  // namespace vx
