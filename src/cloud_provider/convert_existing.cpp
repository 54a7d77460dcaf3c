/*
 * Walks the sync folder depth first and asks the platform converter to turn each directory and
 * regular file into a placeholder. `convert_existing_files` lists the top level and hands each
 * entry to a `Conversion`, whose `visit` recurses and whose `convert` opens, converts and counts.
 * The set of directories now being walked is shared down the recursion and stops link cycles.
 */
#include "cloud_provider/convert_existing.h"

#include <limits>
#include <set>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "log/log_targets.h"
#include "text/path_text.h"

namespace vx::cloud_provider {
namespace {

namespace fs = std::filesystem;

// Stops at 4294967295 instead of wrapping to 0, which would make a huge pass look like one without
// conversions.
void count(std::uint32_t& counter) {
  if (counter < std::numeric_limits<std::uint32_t>::max()) {
    ++counter;
  }
}

// The direct entries of `dir` in listing order; nothing when it cannot be
// listed.
std::vector<fs::path> list(const fs::path& dir, std::error_code& ec) {
  // The listing is complete before any entry is converted, so a conversion cannot disturb a
  // running iteration. An error part way sets `ec` and still returns the entries read so far, so
  // callers must test `ec`.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  return entries;
}

class Conversion {
 public:
  explicit Conversion(platform::PlaceholderConverter& converter) : converter_(converter) {}

  // Children first, then the entry itself. Directories are followed
  // through links, except a link back to a directory being walked (which
  // would never end); that one is left alone.
  void visit(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      // The canonical path gives a directory one identity whichever link led to it. If S/a/b links
      // to S, b resolves to S, which `enter_root` already inserted, so the insert fails and the
      // walk turns back.
      const auto identity = fs::canonical(path, ec);
      if (ec || !walking_.insert(identity).second) {
        return;
      }
      auto children = list(path, ec);
      // An unlistable directory loses only its children from the pass; it is still converted
      // itself.
      if (!ec) {
        for (const auto& child : children) {
          visit(child);
        }
      }
      // Only directories on the current path stay in the set, so a second link to a finished
      // directory is walked again.
      walking_.erase(identity);
      convert(path);
    } else if (fs::is_regular_file(path, ec)) {
      convert(path);
    }
  }

  // Must run before the first `visit`, so that links back to the root are recognised.
  void enter_root(const fs::path& root) {
    std::error_code ec;
    walking_.insert(fs::canonical(root, ec));
  }

  const ConversionCounts& counts() const { return counts_; }

 private:
  void convert(const fs::path& path) {
    const auto shown = path_utf8_lossy(path);
    auto file = converter_.open_with_oplock(path);
    if (!file) {
      log::debug(log::kProviderFilter, "convert_existing_files: cannot open {}: {}", shown,
                 file.error().display());
      count(counts_.skipped);
      return;
    }
    if ((*file)->convert_to_placeholder()) {
      count(counts_.converted);
      log::debug(log::kProviderFilter, "converted to placeholder: {}", shown);
    } else {
      count(counts_.skipped);
    }
  }

  platform::PlaceholderConverter& converter_;
  std::set<fs::path> walking_;
  ConversionCounts counts_;
};

}  // namespace

ConversionCounts convert_existing_files(platform::PlaceholderConverter& converter,
                                        const fs::path& sync_folder) {
  std::error_code ec;
  const auto entries = list(sync_folder, ec);
  if (ec) {
    log::warn(log::kProviderFilter,
              "convert_existing_files: cannot read sync folder: {} (os error {})", ec.message(),
              ec.value());
    return {};
  }
  Conversion conversion(converter);
  conversion.enter_root(sync_folder);
  for (const auto& entry : entries) {
    conversion.visit(entry);
  }
  const auto& counts = conversion.counts();
  if (counts.converted > 0) {
    log::info(log::kProviderFilter,
              "convert_existing_files: converted {} files to placeholders ({} already converted)",
              counts.converted, counts.skipped);
  } else {
    log::debug(log::kProviderFilter,
               "convert_existing_files: no new conversions ({} already placeholders)",
               counts.skipped);
  }
  return counts;
}

}  // namespace vx::cloud_provider
