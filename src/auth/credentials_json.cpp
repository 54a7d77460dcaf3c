#include "auth/credentials_json.h"

#include <nlohmann/json.hpp>

namespace vx::auth {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

Result<std::string, std::string> credentials_to_json(const StoredCredentials& credentials) {
  const UserInfo& user = credentials.user;
  nlohmann::ordered_json user_json;
  user_json["id"] = user.id;
  user_json["email"] = user.email;
  user_json["name"] = user.name;
  user_json["practice_name"] = optional_text(user.practice_name);
  user_json["avatar_url"] = optional_text(user.avatar_url);

  nlohmann::ordered_json record;
  record["access_token"] = credentials.access_token;
  record["refresh_token"] = credentials.refresh_token;
  record["access_token_expires_at"] = credentials.access_token_expires_at;
  record["refresh_token_expires_at"] = credentials.refresh_token_expires_at;
  record["user"] = std::move(user_json);
  try {
    return record.dump();
  } catch (const nlohmann::json::exception&) {
    // The library's message would quote the offending byte of a token.
    return err(std::string("a text member is not valid UTF-8"));
  }
}

Result<UserInfo, std::string> user_info_from_json(const json::Json& value) {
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
  VX_TRY_ASSIGN(const auto value, json::parse(text));
  VX_TRY(json::expect_object(value));
  StoredCredentials credentials;
  VX_TRY_ASSIGN(credentials.access_token, json::string_member(value, "access_token"));
  VX_TRY_ASSIGN(credentials.refresh_token, json::string_member(value, "refresh_token"));
  VX_TRY_ASSIGN(credentials.access_token_expires_at,
                json::u64_member(value, "access_token_expires_at"));
  VX_TRY_ASSIGN(credentials.refresh_token_expires_at,
                json::u64_member(value, "refresh_token_expires_at"));
  VX_TRY_ASSIGN(const auto* user, json::object_member(value, "user"));
  VX_TRY_ASSIGN(credentials.user, user_info_from_json(*user));
  return credentials;
}

}  // namespace vx::auth
