// What the system itself says about a file, asked without the facilities
// under test: its kind, identity and last-write time, links not followed;
// and setting that time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vx::testing {

struct OsFileFacts {
  bool regular = false;        // a regular file, not a link, folder or device
  std::uint64_t identity = 0;  // inode number; Windows: the file index
  std::int64_t mtime_ns = 0;   // since 1970-01-01 UTC
};

#ifdef _WIN32
namespace detail {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// The file itself (a link, not its target), closed when it goes.
struct OpenedFile {
  explicit OpenedFile(const std::filesystem::path& path)
      : handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr)) {}
  ~OpenedFile() {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  HANDLE handle;
};

}  // namespace detail
#endif

inline OsFileFacts os_file_facts(const std::filesystem::path& path) {
  OsFileFacts facts;
#ifdef _WIN32
  const detail::OpenedFile file(path);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(file.handle, &info)) << path;
  facts.regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY |
                                             FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
  facts.identity = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  facts.mtime_ns = (ticks - detail::kUnixEpochTicks) * 100;
#else
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  facts.regular = S_ISREG(info.st_mode);
  facts.identity = info.st_ino;
  facts.mtime_ns = info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec;
#endif
  return facts;
}

// The finest step of last-write times: Windows counts them in 100 ns.
#ifdef _WIN32
inline constexpr std::int64_t kMtimeStepNs = 100;
#else
inline constexpr std::int64_t kMtimeStepNs = 1;
#endif

// Sets the last-write (and last-access) time of `path` to `ns` after
// 1970-01-01 UTC, a multiple of kMtimeStepNs.
inline void set_mtime_ns(const std::filesystem::path& path, std::int64_t ns) {
#ifdef _WIN32
  const std::int64_t ticks = detail::kUnixEpochTicks + ns / 100;
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const detail::OpenedFile file(path);
  ASSERT_TRUE(SetFileTime(file.handle, nullptr, &time, &time)) << path;
#else
  std::int64_t seconds = ns / 1'000'000'000;
  if (ns % 1'000'000'000 < 0) {
    --seconds;  // before 1970: the nanoseconds part stays positive
  }
  const timespec time{static_cast<time_t>(seconds),
                      static_cast<long>(ns - seconds * 1'000'000'000)};
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

// Sets the last-write (and last-access) time of `path`.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long micros) {
  set_mtime_ns(path, seconds * 1'000'000'000 + std::int64_t{micros} * 1'000);
}

}  // namespace vx::testing
