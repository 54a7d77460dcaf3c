#include "sync/file_name_parts.h"

#include <fmt/format.h>

#include "text/path_text.h"

namespace vx {
namespace {

// A name with no UTF-8 form gets U+FFFD in its derived names; the file
// itself keeps its name.
std::string name_text(const std::filesystem::path& path) {
  return path_utf8_lossy(path.filename());
}

std::filesystem::path sibling(const std::filesystem::path& path, const std::string& name) {
  return path.parent_path() / path_from_utf8(name);
}

// A name holds at most 255 bytes on Linux and 255 UTF-16 units on Windows;
// UTF-8 never takes fewer bytes than UTF-16 takes units, so a name of at
// most 255 UTF-8 bytes fits both.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kTempSuffix = ".vellumox.tmp";
// Room for the number TempPathClaims puts before the suffix (".12").
constexpr std::size_t kClaimNumberRoom = 8;

// `stem` cut to at most `room` bytes, never inside a UTF-8 sequence.
std::string fitting(std::string stem, std::size_t room) {
  if (stem.size() <= room) {
    return stem;
  }
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) {
    --end;
  }
  stem.resize(end);
  return stem;
}

// The name with `tag` between its stem and its extension; a name near the
// limit loses the end of its stem, not its extension.
std::string tagged(std::string_view file_name, const std::string& tag) {
  const NameParts parts = split_name(file_name);
  const std::string dot_extension = parts.extension ? "." + *parts.extension : std::string();
  const std::size_t used = tag.size() + dot_extension.size();
  const std::size_t room = used < kMaxNameBytes ? kMaxNameBytes - used : 0;
  return fitting(parts.stem, room) + tag + dot_extension;
}

}  // namespace

NameParts split_name(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (file_name == ".." || dot == std::string_view::npos || dot == 0) {
    return {std::string(file_name), std::nullopt};
  }
  return {std::string(file_name.substr(0, dot)), std::string(file_name.substr(dot + 1))};
}

std::filesystem::path temp_download_path(const std::filesystem::path& local_path) {
  // Replacing the extension and appending to a name without one come to the
  // same text: the stem followed by ".vellumox.tmp". A long stem is cut so
  // that the name fits whatever the final name's length; two names cut to
  // one stem are kept apart by the temp claims.
  const std::size_t room = kMaxNameBytes - kTempSuffix.size() - kClaimNumberRoom;
  return sibling(local_path,
                 fitting(split_name(name_text(local_path)).stem, room) + std::string(kTempSuffix));
}

std::filesystem::path conflict_copy_path(const std::filesystem::path& local_path,
                                         std::uint64_t seconds) {
  return sibling(local_path,
                 tagged(name_text(local_path), fmt::format(" (local conflict {})", seconds)));
}

std::string numbered_name(std::string_view file_name, std::uint64_t number) {
  return tagged(file_name, fmt::format(" ({})", number));
}

}  // namespace vx
