// Where the client keeps its per-user files. Everything lives below the
// configuration directory: roaming app data / "vellumox" / "Vellumox Sync" /
// "config", holding config.toml, ".lock", "logs/" and "data/sync.db".
#pragma once

#include <filesystem>

#include "error/sync_error.h"

namespace vx {

// The configuration directory. Fails with Config "Cannot resolve OS config
// directory" unless both the roaming and the local app-data folders resolve.
// Looks them up on every call; creates nothing.
SyncResult<std::filesystem::path> config_dir();

// config_dir() / "config.toml", or config_dir()'s error.
SyncResult<std::filesystem::path> config_path();

// config_dir() / "data", created with any missing parents (readable by the
// user only).
// Fails with config_dir()'s error or an Io error naming the directory.
SyncResult<std::filesystem::path> data_dir();

// Takes every access of other users away from the configuration directory
// and everything in it (folders 0700, files 0600): for a folder made by an
// older version or by hand. Nothing there is no failure.
SyncResult<void> make_config_dir_private();

}  // namespace vx
