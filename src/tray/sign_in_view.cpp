/*
 * Turns a sign-in state into menu row texts, enabled states and a tooltip, without touching the
 * menu itself. view_of() chooses the first four rows by state, and with_rows() appends the five
 * that depend on being signed in. Each state yields all nine rows, so applying a view overwrites
 * whatever the previous state showed.
 */
#include "tray/sign_in_view.h"

namespace vx::tray {
namespace {

// The rows that are usable exactly while signed in.
std::vector<RowView> signed_in_rows(bool enabled, bool paused) {
  // The pause label names what a click would do, so a paused client reads "Resume Syncing", even
  // while the row is disabled.
  return {{MenuRow::SyncNow, std::string(kSyncNowLabel), enabled},
          {MenuRow::Pause, std::string(paused ? kResumeLabel : kPauseLabel), enabled},
          {MenuRow::Folder, std::string(kFolderLabel), enabled},
          {MenuRow::Dashboard, std::string(kDashboardLabel), enabled},
          {MenuRow::Logout, std::string(kLogoutLabel), enabled}};
}

SignInView with_rows(std::vector<RowView> first, bool signed_in, bool paused, std::string tooltip) {
  auto rest = signed_in_rows(signed_in, paused);
  first.insert(first.end(), rest.begin(), rest.end());
  return {std::move(first), std::move(tooltip)};
}

}  // namespace

std::string signed_in_status(const auth::UserInfo& user) {
  // An absent name must not be dereferenced, and an empty one would leave the dash with nothing
  // after it.
  if (user.practice_name && !user.practice_name->empty()) {
    return user.name + " \u2014 " + *user.practice_name;
  }
  return user.name;
}

SignInView view_of(const SignInState& state, bool paused) {
  if (const auto* pending = std::get_if<auth::LoginPending>(&state)) {
    // Cancel is enabled in this state alone. Login is disabled meanwhile, so a second sign-in
    // cannot be started from the menu.
    return with_rows({{MenuRow::Status, "Waiting for login...", false},
                      {MenuRow::Login, std::string(kLoggingInLabel), false},
                      {MenuRow::Code, "Code: " + pending->user_code, false},
                      {MenuRow::Cancel, std::string(kCancelLabel), true}},
                     false, paused,
                     "VELLUMOX \u2014 Enter code " + pending->user_code + " in browser");
  }
  if (const auto* in = std::get_if<auth::LoggedIn>(&state)) {
    // The empty Code label wipes the code left from the pending state. The tooltip carries the
    // user's name without the practice name.
    return with_rows({{MenuRow::Status, signed_in_status(in->user), false},
                      {MenuRow::Login, std::string(kLoginLabel), false},
                      {MenuRow::Code, "", false},
                      {MenuRow::Cancel, std::string(kCancelLabel), false}},
                     true, paused, "VELLUMOX \u2014 " + in->user.name);
  }
  // Reached for LoggedOut, the remaining alternative and also what a default-constructed
  // SignInState holds. Here alone is Login enabled.
  return with_rows({{MenuRow::Status, "Login required", false},
                    {MenuRow::Login, std::string(kLoginLabel), true},
                    {MenuRow::Code, "", false},
                    {MenuRow::Cancel, std::string(kCancelLabel), false}},
                   false, paused, "VELLUMOX \u2014 Login required");
}

}  // namespace vx::tray
