// The text form of config.toml.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"

namespace vx {

// Parses config.toml text. Unknown keys are ignored; the optional numbers
// take their defaults.
// Errors: Config with a message that names the offending key or carries the
// TOML parser's description.
SyncResult<Config> parse_config_toml(std::string_view text);

// The six stored keys as top-level key/value lines in table order.
// Fails with Config "path contains invalid UTF-8 characters" when
// sync_folder is not UTF-8.
SyncResult<std::string> render_config_toml(const Config& config);

}  // namespace vx
