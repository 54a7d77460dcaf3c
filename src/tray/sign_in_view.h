// What each sign-in state shows: the texts and enabled states of the rows
// that depend on it, and the tooltip. The two fixed rows (Settings, Quit)
// are not part of it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "auth/session_event.h"
#include "tray/menu_layout.h"

namespace vx::tray {

// The last of the three sign-in events the tray received.
using SignInState = std::variant<auth::LoggedOut, auth::LoginPending, auth::LoggedIn>;

struct RowView {
  MenuRow row;
  std::string label;
  bool enabled = false;
};

struct SignInView {
  std::vector<RowView> rows;
  std::string tooltip;  // before it is cut to the platform's length
};

// The pause row follows the sign-in state in being enabled, but its label
// follows `paused` alone.
SignInView view_of(const SignInState& state, bool paused);

// "{name} — {practice_name}", or "{name}" when there is no practice name or
// it is empty.
std::string signed_in_status(const auth::UserInfo& user);

}  // namespace vx::tray
