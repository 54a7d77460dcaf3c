/*
 * Turns a credentials record into JSON text and reads it back, with the profile nested as an
 * object of its own. Reading goes from the text to a parsed document, then member by member into
 * the record; the nested object goes through the same profile reader that the token answer uses.
 * The first member that cannot be read ends the read with its error text, so no half-filled record
 * comes out.
 */
#include "auth/credentials_json.h"

#include "json/members.h"
#include "json/object_writer.h"

namespace vx::auth {

Result<std::string, std::string> credentials_to_json(const StoredCredentials& credentials) {
  const UserInfo& user = credentials.user;
  json::ObjectWriter user_json;
  user_json.add_string("id", user.id)
      .add_string("email", user.email)
      .add_string("name", user.name)
      .add_string_or_null("practice_name", user.practice_name)
      .add_string_or_null("avatar_url", user.avatar_url);

  json::ObjectWriter record;
  record.add_string("access_token", credentials.access_token)
      .add_string("refresh_token", credentials.refresh_token)
      .add_integer("access_token_expires_at", credentials.access_token_expires_at)
      .add_integer("refresh_token_expires_at", credentials.refresh_token_expires_at)
      .add_object("user", user_json);
  // Unlike text(), which replaces invalid UTF-8, this refuses it, so a token cannot be stored
  // silently altered.
  return record.utf8_checked_text();
}

Result<UserInfo, std::string> user_info_from_json(json::Value value) {
  VX_TRY(json::expect_object(value));
  UserInfo user;
  VX_TRY_ASSIGN(user.id, json::string_member(value, "id"));
  VX_TRY_ASSIGN(user.email, json::string_member(value, "email"));
  VX_TRY_ASSIGN(user.name, json::string_member(value, "name"));
  VX_TRY_ASSIGN(user.practice_name, json::optional_string_member(value, "practice_name"));
  VX_TRY_ASSIGN(user.avatar_url, json::optional_string_member(value, "avatar_url"));
  return user;
}

Result<StoredCredentials, std::string> credentials_from_json(std::string_view text) {
  // Stays a named local for the whole read, because value and user are both obtained from it.
  VX_TRY_ASSIGN(const json::Document document, json::Document::parse_object(text));
  const json::Value value = document.root();
  StoredCredentials credentials;
  VX_TRY_ASSIGN(credentials.access_token, json::string_member(value, "access_token"));
  VX_TRY_ASSIGN(credentials.refresh_token, json::string_member(value, "refresh_token"));
  VX_TRY_ASSIGN(credentials.access_token_expires_at,
                json::u64_member(value, "access_token_expires_at"));
  VX_TRY_ASSIGN(credentials.refresh_token_expires_at,
                json::u64_member(value, "refresh_token_expires_at"));
  VX_TRY_ASSIGN(const json::Value user, json::object_member(value, "user"));
  VX_TRY_ASSIGN(credentials.user, user_info_from_json(user));
  // Expiry is not judged here: a lapsed record still reads, and is_live decides whether it is a
  // session.
  return credentials;
}

}  // namespace vx::auth
