// A file name's stem and extension, and the names the engine derives from
// them: the temporary download file, the conflict copy and numbered copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

struct NameParts {
  std::string stem;
  // The text after the last dot, provided that dot is not the first
  // character; "" for a name ending in a dot; nothing for ".." and names
  // without such a dot.
  std::optional<std::string> extension;
};

NameParts split_name(std::string_view file_name);

// The path a download of `local_path` is written to first: its extension
// replaced by "vellumox.tmp" (Docs/report.pdf -> Docs/report.vellumox.tmp), or
// ".vellumox.tmp" appended when it has none (Docs/README.vellumox.tmp). The
// stem is cut short where needed so that the name, with a claim's number,
// holds at most 255 bytes: it fits the file system whatever the final
// name's length.
std::filesystem::path temp_download_path(const std::filesystem::path& local_path);

// "<stem> (local conflict <seconds>)<.extension>" in the same folder:
// notes.txt -> notes (local conflict N).txt, Makefile -> Makefile (local conflict N).
// The stem is cut short where the name would pass 255 bytes.
std::filesystem::path conflict_copy_path(const std::filesystem::path& local_path,
                                         std::uint64_t seconds);

// "<stem> (<number>)<.extension>", a copy beside others of the same name:
// a.txt -> a (2).txt, Makefile -> Makefile (2).
std::string numbered_name(std::string_view file_name, std::uint64_t number);

}  // namespace vx
