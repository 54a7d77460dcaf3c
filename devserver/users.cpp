/*
 * Stores user accounts and reads them back through the database's write and read sessions. Both
 * ways of saving a user, create() and ensure(), pass the profile checks before anything is
 * written, and report a refusal as an Outcome with its reason. The lookups share one column list
 * and one row reader, which must stay in step.
 */
#include "users.h"

#include <chrono>

#include "crypto.h"
#include "input_rules.h"

namespace vx::devserver {
namespace {

// read_user() takes the columns by position, so their order matters. The trailing space lets
// callers append their clause directly.
constexpr const char* kColumns = "SELECT id, email, name, practice_name, avatar_url FROM users ";

User read_user(const Statement& row) {
  return User{row.text(0), row.text(1), row.text(2), row.optional_text(3), row.optional_text(4)};
}

std::optional<std::string> check_profile(const std::string& email, const std::string& name,
                                         const std::optional<std::string>& practice_name) {
  if (auto reason = check_email(email))
    return reason;
  if (auto reason = check_display_name(name))
    return reason;
  // An absent practice name is fine, but an empty one is not. The checker's own reason is replaced
  // by one that names this field.
  if (practice_name && check_display_name(*practice_name)) {
    return "practice_name must be 1 to 200 characters of text";
  }
  return std::nullopt;
}

}  // namespace

json user_json(const User& user) {
  json j = json::object();
  j["id"] = user.id;
  j["email"] = user.email;
  j["name"] = user.name;
  // Absent values are written as null, so the object has the same keys for every user.
  j["practice_name"] = user.practice_name ? json(*user.practice_name) : json(nullptr);
  j["avatar_url"] = user.avatar_url ? json(*user.avatar_url) : json(nullptr);
  return j;
}

Outcome<User> Users::create(const std::string& email, const std::string& name,
                            const std::optional<std::string>& practice_name) {
  if (auto reason = check_profile(email, name, practice_name)) {
    return Outcome<User>::refused(*reason);
  }
  // The write session is held from the lookup to the insert, so no other writer of this Database
  // can add the same email in between.
  auto db = db_.write();
  auto existing = db.prepare("SELECT 1 FROM users WHERE email = ?1");
  if (existing.bind(1, email).step()) {
    return Outcome<User>::refused("a user with this email exists");
  }
  const User user{"user_" + random_hex(8), email, name, practice_name, std::nullopt};
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  db.prepare(
        "INSERT INTO users (id, email, name, practice_name, avatar_url, created_at) "
        "VALUES (?1, ?2, ?3, ?4, NULL, ?5)")
      .bind(1, user.id)
      .bind(2, user.email)
      .bind(3, user.name)
      .bind(4, user.practice_name)
      .bind(5, static_cast<std::int64_t>(now))
      .run();
  return user;
}

// Creates the user, or brings the name and practice name of an existing one up to date; the id and
// avatar stay as they are. Passing no practice name clears a stored one.
Outcome<User> Users::ensure(const std::string& email, const std::string& name,
                            const std::optional<std::string>& practice_name) {
  if (auto found = by_email(email)) {
    if (auto reason = check_profile(email, name, practice_name)) {
      return Outcome<User>::refused(*reason);
    }
    auto db = db_.write();
    db.prepare("UPDATE users SET name = ?2, practice_name = ?3 WHERE id = ?1")
        .bind(1, found->id)
        .bind(2, name)
        .bind(3, practice_name)
        .run();
    // The copy read earlier is patched to match the row, which saves a second read.
    found->name = name;
    found->practice_name = practice_name;
    return *found;
  }
  return create(email, name, practice_name);
}

std::optional<User> Users::by_email(const std::string& email) {
  auto db = db_.read();
  // Declared after the session and so destroyed before it, as ReadSession requires. read_user()
  // copies the texts, so the result outlives both.
  auto row = db.prepare(std::string(kColumns) + "WHERE email = ?1");
  if (!row.bind(1, email).step())
    return std::nullopt;
  return read_user(row);
}

std::optional<User> Users::by_id(const std::string& id) {
  auto db = db_.read();
  auto row = db.prepare(std::string(kColumns) + "WHERE id = ?1");
  if (!row.bind(1, id).step())
    return std::nullopt;
  return read_user(row);
}

std::vector<User> Users::all() {
  auto db = db_.read();
  // created_at counts whole seconds; rowid settles the order of users created within the same one.
  auto row = db.prepare(std::string(kColumns) + "ORDER BY created_at, rowid");
  std::vector<User> users;
  while (row.step())
    users.push_back(read_user(row));
  return users;
}

}  // namespace vx::devserver
