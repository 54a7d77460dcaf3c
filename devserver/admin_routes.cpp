// Admin calls for tests and demos (loopback only, enforced by the router).
#include <httplib.h>

#include "crypto.h"
#include "input_rules.h"
#include "routes.h"

namespace vx::devserver {
namespace {

json user_record(const User& user) {
  return user_json(user);
}

// Takes the address as a plain value, since these routes find it in the JSON body and not in the
// query.
Outcome<User> user_named_in(Service& service, const std::string& email) {
  auto user = service.users.by_email(email);
  if (!user)
    return Outcome<User>::refused("no user with email \"" + email + "\"");
  return *user;
}

// Runs `act` with the body's object and the user its "email" member names.
template <class Act>
Reply with_user(Service& service, Call& call, Act act) {
  // Bad JSON or a missing email gives 400 and an unknown user 404, and `act` runs only after all
  // of these pass. It gets the whole object, so it can read further members of its own. It is
  // called before this function returns, so lambdas may capture the caller's locals by reference.
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  const std::string email = m.text("email");
  if (!m.ok())
    return envelope_error(400, m.error());
  auto user = user_named_in(service, email);
  if (!user.ok())
    return envelope_error(404, user.reason());
  return act(body.value(), user.value());
}

Reply create_user(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  // Members keeps the first reading problems to itself until ok() is asked, so all the members can
  // be read in a row and checked once. Nothing read here may be used before that check.
  Members m(body.value());
  const std::string email = m.text("email");
  const std::string name = m.text("name");
  const auto practice = m.optional_text("practice_name");
  if (!m.ok())
    return envelope_error(400, m.error());
  auto user = service.users.create(email, name, practice);
  // A refusal to create the user is answered as a conflict, apart from the 400 for a malformed
  // request.
  if (!user.ok())
    return envelope_error(409, user.reason());
  return json_reply(201, user_record(user.value()));
}

// The unnamed Call parameter is needed all the same: `bind` accepts just one function signature.
Reply list_users(Service& service, Call&) {
  // Starts as an array, so that no users gives [] and not null.
  json users = json::array();
  for (const auto& user : service.users.all())
    users.push_back(user_record(user));
  return json_reply(200, json{{"users", users}});
}

Reply issue_tokens(Service& service, Call& call) {
  return with_user(service, call, [&](const json&, const User& user) {
    // Issues a token pair directly for the named user, with the full scope and without going
    // through a device code.
    const IssuedTokens t = service.sessions.issue(user.id, kFullScope);
    return json_reply(200, json{{"access_token", t.access_token},
                                {"refresh_token", t.refresh_token},
                                {"expires_in", t.expires_in},
                                {"refresh_expires_in", t.refresh_expires_in}});
  });
}

Reply expire_tokens(Service& service, Call& call) {
  return with_user(service, call, [&](const json& body, const User& user) {
    Members m(body);
    // May be left out and then counts as false, so the refresh tokens have to be asked for
    // explicitly.
    const bool include_refresh = m.flag("include_refresh", false);
    if (!m.ok())
      return envelope_error(400, m.error());
    service.sessions.expire_all(user.id, include_refresh);
    return json_reply(200, json::object());
  });
}

// The email is the only input; the user's id selects what is revoked.
Reply revoke_tokens(Service& service, Call& call) {
  return with_user(service, call, [&](const json&, const User& user) {
    service.sessions.revoke_all(user.id);
    return json_reply(200, json::object());
  });
}

// Shared by approving and denying, so both answer alike. AlreadyDecided leaves the switch for the
// last return, which gives every path a reply without a default label; a compiler can then warn
// when a new Decision value is not handled.
Reply decision_reply(Decision decision) {
  switch (decision) {
    case Decision::Done:
      return json_reply(200, json::object());
    case Decision::NotFound:
      return envelope_error(404, "unknown user code");
    case Decision::Expired:
      return envelope_error(409, "the code has expired");
    case Decision::AlreadyDecided:
      break;
  }
  return envelope_error(409, "the code was already approved or denied");
}

// Needs a user as well as a code, because the approval ties the code to that account.
Reply approve_device(Service& service, Call& call) {
  return with_user(service, call, [&](const json& body, const User& user) {
    Members m(body);
    const std::string user_code = m.text("user_code");
    if (!m.ok())
      return envelope_error(400, m.error());
    return decision_reply(service.device_codes.approve(user_code, user.id));
  });
}

// Does not go through with_user: denying a code involves no account, so the body needs no email.
Reply deny_device(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  const std::string user_code = m.text("user_code");
  if (!m.ok())
    return envelope_error(400, m.error());
  return decision_reply(service.device_codes.deny(user_code));
}

Reply add_fault(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  // The whole rule is parsed before anything is added, so a refused one leaves the list as it was.
  // The reply is written from the parsed rule and shows how the request was understood.
  auto rule = fault_rule_from_json(body.value());
  if (!rule.ok())
    return envelope_error(400, rule.reason());
  service.faults.add(rule.value());
  return json_reply(200, fault_rule_json(rule.value()));
}

Reply list_faults(Service& service, Call&) {
  json rules = json::array();
  for (const auto& rule : service.faults.list())
    rules.push_back(fault_rule_json(rule));
  return json_reply(200, json{{"faults", rules}});
}

// Answers the same whether or not there were any rules, so a test can call it without looking
// first.
Reply clear_faults(Service& service, Call&) {
  service.faults.clear();
  return json_reply(200, json::object());
}

Reply advance_clock(Service& service, Call& call) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  // An amount to move the clock by, not a time to set it to. The reply gives the clock's reading
  // after the move.
  const std::int64_t seconds = m.count("advance_secs");
  if (!m.ok())
    return envelope_error(400, m.error());
  service.clock.advance(seconds);
  return json_reply(200, json{{"now", service.clock.now_secs()}});
}

}  // namespace

// The handlers keep a reference to the service, which therefore has to live as long as the router
// may call them. One path can carry several methods, as "/admin/faults" does with POST, GET and
// DELETE.
void add_admin_routes(Router& router, Service& service) {
  auto bind = [&service](Reply (*route)(Service&, Call&)) {
    return [&service, route](Call& call) { return route(service, call); };
  };
  router.post("/admin/users", bind(create_user));
  router.get("/admin/users", bind(list_users));
  router.post("/admin/tokens", bind(issue_tokens));
  router.post("/admin/tokens/expire", bind(expire_tokens));
  router.post("/admin/tokens/revoke", bind(revoke_tokens));
  router.post("/admin/device/approve", bind(approve_device));
  router.post("/admin/device/deny", bind(deny_device));
  router.post("/admin/faults", bind(add_fault));
  router.get("/admin/faults", bind(list_faults));
  router.del("/admin/faults", bind(clear_faults));
  router.post("/admin/clock", bind(advance_clock));
  // Adds the file routes too, so a caller needs only this one function for the whole admin
  // interface.
  add_file_admin_routes(router, service);
}

}  // namespace vx::devserver
