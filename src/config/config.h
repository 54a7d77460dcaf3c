// Config: the client's settings, read once from config.toml at start-up and
// immutable afterwards; every consumer owns its own copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "error/sync_error.h"

namespace vx {

struct Config {
  // Stored in config.toml, in this order.
  std::filesystem::path sync_folder;
  std::string api_url;  // the service origin + "/api/v1"
  std::string web_url;  // the service origin, no trailing slash
  std::uint64_t poll_interval_secs = 30;
  std::uint64_t chunk_size = 5242880;  // kept in the file; no transfer reads it
  std::uint64_t max_concurrency = 3;
  // Read when present, never written: more local deletions than this in one
  // pass are held until the user confirms them.
  std::uint64_t max_delete = 100;

  // The record a first run writes: profile folder / "Vellumox" (or
  // "./Vellumox" when the profile folder cannot be resolved), the build's
  // service origin, and the default numbers.
  static Config defaults();

  // Reads config.toml. When no file exists, writes defaults() there first.
  // Fails with Config for a path that cannot be resolved, malformed TOML, a
  // missing required key, a wrong type, a negative number, a zero
  // poll_interval_secs or max_concurrency, or an api_url or web_url that is
  // neither https nor http to a loopback host (check_service_url); with Io
  // when the file cannot be read or the first-run file cannot be written.
  // An existing file is never rewritten.
  static SyncResult<Config> load();

  // Writes the six stored keys to config.toml, creating its directory.
  // Fails with Config "path contains invalid UTF-8 characters" (writing
  // nothing) when sync_folder is not UTF-8, otherwise Io or config_dir()'s
  // error.
  SyncResult<void> save() const;

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace vx
