// The ignore rule: which names never take part in syncing (the trash folder,
// temporary and partial downloads, editor lock files, hidden and system
// files).
#pragma once

#include <filesystem>
#include <string_view>

namespace vx {

// True iff `path` (absolute or relative) is never synced, that is when
//  - any component is exactly ".vellumox-trash", at any depth;
//  - it has no final file name (empty, a bare root, or ending in "..");
//  - the file name begins with "." or "~";
//  - the file name ends with ".tmp", ".vellumox.tmp", ".crdownload" or
//    ".partial";
//  - the file name is exactly "Thumbs.db", "desktop.ini" or ".DS_Store".
// Every comparison is case-sensitive. No side effects.
bool should_ignore(const std::filesystem::path& path);

// The same rule in two halves, for a walk that asks about each folder once
// and then about each of its files' names: should_ignore(folder / name) is
// folder_is_ignored(folder) || name_is_ignored(name) for any real name
// (not empty, "." or ".."; `name` in UTF-8).
bool folder_is_ignored(const std::filesystem::path& folder);
bool name_is_ignored(std::string_view name);

}  // namespace vx
