// What passes between the tray and the engine: commands one way, status
// reports the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

// Sent by the tray (and the sign-in task) over the command channel.
// ConfirmDeletions is "Sync Now" chosen while deletions are held: it
// applies them, then syncs.
enum class EngineCommand { SyncNow, Pause, Resume, Shutdown, ConfirmDeletions };

// Sent by the engine over the status channel; the tray shows display_text().
struct EngineStatus {
  enum class Kind { Idle, Syncing, Paused, Error, Offline, LoginRequired, DeletionsHeld };

  Kind kind = Kind::Idle;
  // Syncing and Error: what is being synced, what failed. DeletionsHeld: how
  // many, in decimal.
  std::string text;

  static EngineStatus idle() { return {Kind::Idle, {}}; }
  static EngineStatus syncing(std::string what) { return {Kind::Syncing, std::move(what)}; }
  static EngineStatus paused() { return {Kind::Paused, {}}; }
  static EngineStatus error(std::string what) { return {Kind::Error, std::move(what)}; }
  static EngineStatus offline() { return {Kind::Offline, {}}; }
  static EngineStatus login_required() { return {Kind::LoginRequired, {}}; }
  static EngineStatus deletions_held(std::size_t count) {
    return {Kind::DeletionsHeld, std::to_string(count)};
  }

  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

// The tray's text for a status, e.g. "Syncing: Docs/a.txt".
std::string display_text(const EngineStatus& status);

// "Idle", "Syncing(\"Docs/a.txt\")": for logs and test failure output.
std::string debug_text(const EngineStatus& status);

}  // namespace vx
