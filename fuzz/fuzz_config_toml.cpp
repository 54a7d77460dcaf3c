// config.toml both ways. Text that parses renders to text that parses back to
// the same Config, with the numbers the engine divides or waits by never 0;
// and a Config made of arbitrary texts renders (iff its folder is UTF-8) to
// text that parses back to it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_toml.h"
#include "fuzz_support.h"
#include "text/utf8.h"

namespace {

using vx::fuzz::require;

void check_parsed_text(std::string_view text) {
  const auto parsed = vx::parse_config_toml(text);
  if (!parsed) {
    return;
  }
  require(parsed->poll_interval_secs >= 1 && parsed->max_concurrency >= 1,
          "poll interval and concurrency are at least 1");
  const auto rendered = vx::render_config_toml(*parsed);
  require(rendered.ok(), "a parsed Config renders");
  const auto again = vx::parse_config_toml(*rendered);
  require(again.ok() && *again == *parsed, "a rendered Config parses back the same");
}

std::uint64_t at_least_one(const std::string& bytes) {
  std::uint64_t value = 0;
  for (const char c : bytes.substr(0, 7)) {  // stays below the TOML integer limit
    value = (value << 8) | static_cast<unsigned char>(c);
  }
  return value == 0 ? 1 : value;
}

void check_rendered_config(std::string_view input) {
  const auto f = vx::fuzz::split_fields(input, 6);
  // The URLs come from a parsed file, so they are always UTF-8.
  if (!vx::is_valid_utf8(f[1]) || !vx::is_valid_utf8(f[2])) {
    return;
  }
  vx::Config config;
  config.sync_folder = std::filesystem::path(f[0]);
  config.api_url = f[1];
  config.web_url = f[2];
  config.poll_interval_secs = at_least_one(f[3]);
  config.chunk_size = at_least_one(f[4]) - 1;
  config.max_concurrency = at_least_one(f[5]);
  const auto rendered = vx::render_config_toml(config);
  require(rendered.ok() == vx::is_valid_utf8(f[0]), "rendering fails iff the folder is not UTF-8");
  if (!rendered) {
    return;
  }
  const auto parsed = vx::parse_config_toml(*rendered);
  require(parsed.ok() && *parsed == config, "a rendered Config parses back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vx::fuzz::as_text(data, size);
  check_parsed_text(input);
  check_rendered_config(input);
  return 0;
}
