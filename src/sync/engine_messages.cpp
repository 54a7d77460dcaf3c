/*
 * Turns an engine status into two texts: wording for the user, and a compact form built on the
 * kind's name. Only Syncing, Error and DeletionsHeld read the status text; the other kinds ignore
 * it.
 */
#include "sync/engine_messages.h"

#include <fmt/format.h>

namespace vx {

std::string display_text(const EngineStatus& status) {
  switch (status.kind) {
    case EngineStatus::Kind::Idle:
      return "All files synced";
    case EngineStatus::Kind::Syncing:
      return fmt::format("Syncing: {}", status.text);
    case EngineStatus::Kind::Paused:
      return "Sync paused";
    case EngineStatus::Kind::Error:
      return fmt::format("Error: {}", status.text);
    case EngineStatus::Kind::Offline:
      return "Offline \u2014 waiting for connection";
    case EngineStatus::Kind::LoginRequired:
      return "Login required";
    case EngineStatus::Kind::DeletionsHeld:
      return fmt::format("{} deletions held — choose Sync Now to apply them", status.text);
  }
  // Reached only when kind holds no listed enumerator; without a default case, a compiler can warn
  // about a kind left out.
  return {};
}

std::string debug_text(const EngineStatus& status) {
  switch (status.kind) {
    case EngineStatus::Kind::Idle:
      return "Idle";
    case EngineStatus::Kind::Syncing:
      // The :? format quotes and escapes the text, so a newline in it shows as \n.
      return fmt::format("Syncing({:?})", status.text);
    case EngineStatus::Kind::Paused:
      return "Paused";
    case EngineStatus::Kind::Error:
      return fmt::format("Error({:?})", status.text);
    case EngineStatus::Kind::Offline:
      return "Offline";
    case EngineStatus::Kind::LoginRequired:
      return "LoginRequired";
    case EngineStatus::Kind::DeletionsHeld:
      return fmt::format("DeletionsHeld({})", status.text);
  }
  return {};
}

}  // namespace vx
