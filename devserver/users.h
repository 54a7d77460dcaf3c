// Accounts of the service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json_body.h"
#include "outcome.h"
#include "sqlite_db.h"

namespace vx::devserver {

struct User {
  std::string id;
  std::string email;
  std::string name;
  std::optional<std::string> practice_name;
  std::optional<std::string> avatar_url;
};

// The profile record the client keeps (`UserInfo`): all five members, null
// for an absent optional one.
json user_json(const User& user);

class Users {
 public:
  explicit Users(Database& db) : db_(db) {}

  // Refused when the e-mail or name is not acceptable or the e-mail is taken.
  Outcome<User> create(const std::string& email, const std::string& name,
                       const std::optional<std::string>& practice_name);
  // Creates the user or updates the name and practice of an existing one.
  Outcome<User> ensure(const std::string& email, const std::string& name,
                       const std::optional<std::string>& practice_name);
  std::optional<User> by_email(const std::string& email);
  std::optional<User> by_id(const std::string& id);
  // Oldest first.
  std::vector<User> all();

 private:
  Database& db_;
};

}  // namespace vx::devserver
