// Helpers shared by the fuzz targets. A broken property aborts the process,
// which libFuzzer records as a crash and the regression runner as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vx::fuzz {

// Aborts with `what` on standard error unless `holds`.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
  }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// `text` cut at every 0xFF byte, which never occurs in UTF-8, so one input
// can carry several texts of any other content. Always `count` parts; the
// missing ones are empty.
inline std::vector<std::string> split_fields(std::string_view text, std::size_t count) {
  std::vector<std::string> fields(count);
  std::size_t field = 0;
  for (const char c : text) {
    if (c == '\xFF' && field + 1 < count) {
      ++field;
    } else {
      fields[field] += c;
    }
  }
  return fields;
}

}  // namespace vx::fuzz
