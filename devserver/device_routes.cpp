// Device authorization: code, token poll and refresh, plus the session
// refresh of the file API.
#include <httplib.h>

#include <set>
#include <sstream>

#include "input_rules.h"
#include "routes.h"

namespace vx::devserver {
namespace {

// The grant type registered for the OAuth device flow; the token request must send exactly this
// text.
constexpr const char* kDeviceGrantType = "urn:ietf:params:oauth:grant-type:device_code";

// Returns the reason for refusing the scope, or nothing when it is acceptable.
std::optional<std::string> check_scope(const std::string& scope) {
  static const std::set<std::string> kKnown = {"sync:read", "sync:write", "files:read",
                                               "files:write"};
  std::istringstream words(scope);
  std::string word;
  bool any = false;
  // Words are split at any white space and the first unknown one ends the check. "sync:read
  // files:read" passes, and a repeated scope is accepted as well.
  while (words >> word) {
    if (kKnown.count(word) == 0)
      return "unknown scope \"" + word + "\"";
    any = true;
  }
  // An empty or blank scope yields no words and would otherwise pass the loop unchecked.
  if (!any)
    return std::string("scope must name at least one scope");
  return std::nullopt;
}

std::optional<std::string> check_device_name(const std::string& name) {
  // A result from check_display_name means the name was refused. Its own text is replaced by one
  // that names the request member.
  if (check_display_name(name))
    return std::string("device_name must be 1 to 200 characters");
  return std::nullopt;
}

Reply device_code(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return oauth_error(400, "invalid_request", body.reason());
  Members m(body.value());
  const std::string client_id = m.text("client_id");
  // The value is not used, but reading it through m puts it under the same m.ok() check as the
  // other members.
  m.text("client_version");
  const std::string device_name = m.text("device_name");
  const std::string scope = m.text("scope");
  // Members gathers problems while the fields are read, so one test after the last read covers
  // them all. It must come before the values are used.
  if (!m.ok())
    return oauth_error(400, "invalid_request", m.error());
  if (client_id != kDesktopClientId)
    return oauth_error(400, "invalid_client", "unknown client_id");
  if (auto reason = check_scope(scope))
    return oauth_error(400, "invalid_scope", *reason);
  if (auto reason = check_device_name(device_name)) {
    return oauth_error(400, "invalid_request", *reason);
  }
  const IssuedDeviceCode code = service.device_codes.issue(client_id, scope, device_name);
  // Approval happens before the reply is sent, so the client's first poll can already receive
  // tokens. When there is no user to approve with, the code simply stays pending for a person to
  // decide.
  if (service.settings.auto_approve) {
    if (auto user = service.auto_approve_user())
      service.device_codes.approve(code.user_code, user->id);
  }
  const std::string page = service.origin + "/device";
  return json_reply(
      200, json{{"device_code", code.device_code},
                {"user_code", code.user_code},
                {"verification_uri", page},
                {"verification_uri_complete",
                 page + "?user_code=" + httplib::detail::encode_query_param(code.user_code)},
                {"expires_in", code.expires_in},
                {"interval", code.interval}});
}

Reply device_token(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return oauth_error(400, "invalid_request", body.reason());
  Members m(body.value());
  const std::string client_id = m.text("client_id");
  const std::string device_code = m.text("device_code");
  const std::string grant_type = m.text("grant_type");
  if (!m.ok())
    return oauth_error(400, "invalid_request", m.error());
  // The grant type and client are checked before poll(), because a poll has effects: it records
  // its time, may raise the interval and spends an approved code.
  if (grant_type != kDeviceGrantType) {
    return oauth_error(400, "unsupported_grant_type",
                       "grant_type must be " + std::string(kDeviceGrantType));
  }
  if (client_id != kDesktopClientId)
    return oauth_error(400, "invalid_client", "unknown client_id");

  using Kind = PollAnswer::Kind;
  const PollAnswer answer = service.device_codes.poll(client_id, device_code);
  // Each outcome short of approval is a 400, so the client has to tell them apart by the error
  // code: authorization_pending and slow_down mean keep polling, the others end the attempt. Only
  // slow_down passes an interval along.
  switch (answer.kind) {
    case Kind::Pending:
      return oauth_error(400, "authorization_pending", "the user has not yet approved the code");
    case Kind::SlowDown:
      return oauth_error(400, "slow_down", "polling too fast", answer.interval);
    case Kind::Denied:
      return oauth_error(400, "access_denied", "the user denied the request");
    case Kind::Expired:
      return oauth_error(400, "expired_token", "the device code has expired");
    case Kind::Unknown:
      return oauth_error(400, "invalid_grant", "unknown or spent device code");
    case Kind::Approved:
      break;
  }
  // The code is already spent at this point. If the account is gone, polling again gives "unknown
  // or spent", and the client has to start over with a new device code.
  const auto user = service.users.by_id(answer.user_id);
  if (!user)
    return oauth_error(400, "invalid_grant", "the approving account no longer exists");
  // The scope comes from the stored grant, as checked when the code was issued, and not from the
  // token request.
  const IssuedTokens tokens = service.sessions.issue(user->id, answer.scope);
  return json_reply(200, json{{"access_token", tokens.access_token},
                              {"refresh_token", tokens.refresh_token},
                              {"token_type", "Bearer"},
                              {"expires_in", tokens.expires_in},
                              {"refresh_expires_in", tokens.refresh_expires_in},
                              {"scope", tokens.scope},
                              {"user", user_json(*user)}});
}

Reply device_refresh(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return oauth_error(400, "invalid_request", body.reason());
  Members m(body.value());
  const std::string client_id = m.text("client_id");
  const std::string refresh_token = m.text("refresh_token");
  if (!m.ok())
    return oauth_error(400, "invalid_request", m.error());
  if (client_id != kDesktopClientId)
    return oauth_error(400, "invalid_client", "unknown client_id");
  // The reply carries a new refresh token along with the access token, and the client must keep it
  // for its next refresh. Failure is a 401 here, unlike the 400 used for malformed requests.
  const auto tokens = service.sessions.rotate(refresh_token);
  if (!tokens)
    return oauth_error(401, "invalid_grant", "refresh token expired, revoked or unknown");
  return json_reply(200, json{{"access_token", tokens->access_token},
                              {"refresh_token", tokens->refresh_token},
                              {"token_type", "Bearer"},
                              {"expires_in", tokens->expires_in},
                              {"refresh_expires_in", tokens->refresh_expires_in}});
}

Reply auth_refresh(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  const std::string refresh_token = m.text("refresh_token");
  if (!m.ok())
    return envelope_error(400, m.error());
  // The same rotation as in device_refresh, over the same sessions, but without a client_id, with
  // errors and result in the file API's envelope and without the token lifetimes.
  const auto tokens = service.sessions.rotate(refresh_token);
  if (!tokens)
    return envelope_error(401, "refresh token expired, revoked or unknown");
  return envelope(
      json{{"access_token", tokens->access_token}, {"refresh_token", tokens->refresh_token}});
}

}  // namespace

void add_device_routes(Router& router, Service& service) {
  // The handlers hold service by reference, so it must outlive the router.
  router.post("/api/v1/device/code", [&service](Call& c) { return device_code(service, c); });
  router.post("/api/v1/device/token", [&service](Call& c) { return device_token(service, c); });
  router.post("/api/v1/device/refresh", [&service](Call& c) { return device_refresh(service, c); });
  router.post("/api/v1/auth/refresh", [&service](Call& c) { return auth_refresh(service, c); });
}

}  // namespace vx::devserver
