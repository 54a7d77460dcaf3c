/*
 * Shared groundwork for Win32 file calls: it turns paths into their long form, system error codes
 * into portable ones, and raw handle information into FileMetadata. Portable codes let callers
 * compare against std::errc without knowing Windows values.
 */
#include "platform/windows/file_system.h"

namespace vx::platform::windows {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochFiletime = 116444736000000000;

}  // namespace

std::wstring long_path(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (ignored) {
    // If no absolute path can be made, the path is used as given.
    absolute = path;
  }
  std::wstring text = absolute.make_preferred().native();
  // Paths that already carry a device prefix stay untouched, as a second prefix would break them.
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
    return text;
  }
  // The prefix turns off the system's own resolving of "." and "..".
  text = std::filesystem::path(text).lexically_normal().native();
  if (text.starts_with(L"\\\\")) {
    // A network path swaps its two leading backslashes for the prefix: \\server\share\a becomes
    // \\?\UNC\server\share\a.
    return L"\\\\?\\UNC\\" + text.substr(2);
  }
  return L"\\\\?\\" + text;
}

std::error_code file_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    // A file held open by another program and one without access rights look the same to callers.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::not_a_directory);
    case ERROR_DIR_NOT_EMPTY:
      return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_CANT_RESOLVE_FILENAME:
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    default:
      // Other codes keep their Windows number in the system category.
      return {static_cast<int>(code), std::system_category()};
  }
}

FileMetadata file_metadata(std::uint64_t size, std::int64_t last_write_filetime,
                           std::uint64_t file_id) {
  FileMetadata metadata;
  metadata.size = static_cast<std::int64_t>(size);
  // Ticks of 100 ns become nanoseconds: 10,000,000 ticks past the epoch give 1,000,000,000 ns,
  // which is one second. Times before 1970 stay negative here, but the seconds below become 0.
  metadata.mtime_ns = (last_write_filetime - kUnixEpochFiletime) * 100;
  metadata.mtime_seconds = metadata.mtime_ns > 0 ? metadata.mtime_ns / 1'000'000'000 : 0;
  metadata.inode = file_id;
  return metadata;
}

Result<HandleFacts, std::error_code> facts_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    return err(file_error(GetLastError()));
  }
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  const auto size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const auto written =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  const auto id = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return HandleFacts{info.dwFileAttributes, file_metadata(size, written, id)};
}

}  // namespace vx::platform::windows
