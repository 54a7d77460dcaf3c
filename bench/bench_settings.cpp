/*
 * Reads benchmark inputs from environment variables. The numeric reader builds on the text reader,
 * so an empty variable gives the fallback just as an unset one does.
 */
#include "bench_settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vx::bench {

std::optional<std::string> setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

std::uint64_t number_setting(const char* name, std::uint64_t fallback) {
  const auto text = setting(name);
  if (!text) {
    return fallback;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Both checks count: from_chars reads "12k" as 12 without an error, and only the end pointer
  // shows the rest.
  if (error != std::errc() || end != text->data() + text->size()) {
    std::fprintf(stderr, "vx_bench: %s is not a whole number: %s\n", name, text->c_str());
    std::exit(2);
  }
  return value;
}

}  // namespace vx::bench
