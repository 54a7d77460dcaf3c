// The metadata schema. Tokens and device codes are kept only as SHA-256
// hashes, so the database file holds no usable secret. Every lookup a
// request makes has an index, so a request costs the same with ten files
// as with a hundred thousand.
#pragma once

namespace vx::devserver {

inline constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  practice_name TEXT,
  avatar_url TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  access_hash TEXT NOT NULL UNIQUE,
  access_expires_at INTEGER NOT NULL,
  refresh_hash TEXT NOT NULL UNIQUE,
  refresh_expires_at INTEGER NOT NULL,
  scope TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS device_codes (
  device_code_hash TEXT PRIMARY KEY,
  user_code TEXT NOT NULL UNIQUE,
  client_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  device_name TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  interval_secs INTEGER NOT NULL,
  last_poll_ms INTEGER,
  state TEXT NOT NULL,
  user_id TEXT REFERENCES users(id)
);
CREATE TABLE IF NOT EXISTS files (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  file_name TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  file_type TEXT NOT NULL,
  checksum TEXT,
  blob_id TEXT,
  updated_at TEXT NOT NULL,
  seq INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS files_live_name ON files(user_id, file_name) WHERE deleted = 0;
CREATE INDEX IF NOT EXISTS files_feed ON files(user_id, seq);
CREATE INDEX IF NOT EXISTS files_by_seq ON files(seq);
CREATE TABLE IF NOT EXISTS uploads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  file_id TEXT NOT NULL,
  file_name TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  file_type TEXT NOT NULL,
  checksum TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  received_seq INTEGER,
  completed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS uploads_by_file ON uploads(user_id, file_id);
CREATE INDEX IF NOT EXISTS uploads_by_file_id ON uploads(file_id);
CREATE INDEX IF NOT EXISTS uploads_by_name ON uploads(user_id, file_name);
CREATE INDEX IF NOT EXISTS uploads_by_received ON uploads(received_seq);
)sql";

}  // namespace vx::devserver
