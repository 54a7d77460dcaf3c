/*
 * Loads the settings at start-up, or creates them on a first run, and writes them back. Both ways
 * through load check the service URLs before a Config is returned, while the TOML conversion
 * itself is left to the parse and render functions.
 */
#include "config/config.h"

#include <string_view>
#include <system_error>

#include "config/config_toml.h"
#include "config/paths.h"
#include "config/service_url.h"
#include "config/text_file.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "text/path_text.h"

namespace vx {
namespace {

// The service origin this build points a new config.toml at.
std::string service_origin() {
  std::string_view origin = VX_SERVICE_ORIGIN;
  // Every trailing slash goes, so appending /api/v1 in defaults() cannot produce a double slash.
  while (!origin.empty() && origin.back() == '/') {
    origin.remove_suffix(1);
  }
  return std::string(origin);
}

SyncResult<void> check_service_urls(const Config& config) {
  VX_TRY(check_service_url("api_url", config.api_url));
  return check_service_url("web_url", config.web_url);
}

}  // namespace

Config Config::defaults() {
  const auto profile = platform::known_folder(platform::KnownFolder::Profile);
  Config config;
  config.sync_folder = profile.value_or(".") / "Vellumox";
  config.web_url = service_origin();
  // Derived from web_url, which must be set first.
  config.api_url = config.web_url + "/api/v1";
  return config;
}

SyncResult<Config> Config::load() {
  VX_TRY_ASSIGN(const auto path, config_path());
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  // A missing file does not set the error code; only a failed query does, and it must not be
  // mistaken for a first run, which would write the defaults.
  if (ec) {
    return err(SyncError::io(path_utf8_lossy(path), ec));
  }
  if (exists) {
    VX_TRY_ASSIGN(const auto text, read_text_file(path));
    VX_TRY_ASSIGN(auto config, parse_config_toml(text));
    VX_TRY(check_service_urls(config));
    return config;
  }
  Config config = defaults();
  // Checked before saving, so defaults with an unacceptable origin never reach the disk.
  VX_TRY(check_service_urls(config));
  VX_TRY(config.save());
  return config;
}

SyncResult<void> Config::save() const {
  VX_TRY_ASSIGN(const auto path, config_path());
  if (auto made = platform::create_private_folders(path.parent_path()); !made) {
    return err(SyncError::io(path_utf8_lossy(path.parent_path()), made.error()));
  }
  // The text is rendered in full before the file is touched, so a sync folder that is not UTF-8
  // leaves an existing config.toml as it was.
  VX_TRY_ASSIGN(const auto text, render_config_toml(*this));
  return write_text_file(path, text);
}

}  // namespace vx
