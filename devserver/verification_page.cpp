// The page a person opens from the client to approve or deny a sign-in.
#include <httplib.h>

#include "routes.h"

namespace vx::devserver {
namespace {

// Serves the /device page: GET renders a form with a code field and an account list, and POST
// applies the chosen decision through the service's device codes. The query's code and the stored
// names and e-mails go through escape_html where the form is built, because the shared page helper
// inserts its body into the markup as it stands. Both handlers work on the Service given at
// registration and keep no state of their own; the POST handler turns the outcome of a decision
// into a status and a sentence.
std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Each input character is mapped once, so the "&" of an entity just written is not escaped
      // again: "a<b" gives "a&lt;b".
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Reply page(int status, const std::string& body) {
  Reply reply = text_reply(status, "text/html; charset=utf-8",
                           "<!doctype html><html><head><meta charset=\"utf-8\">"
                           "<title>Vellumox device sign-in</title></head><body>" +
                               body + "</body></html>");
  // The page acts on a click only: keep it out of frames of other origins.
  reply.headers.emplace_back("X-Frame-Options", "DENY");
  // frame-ancestors does not fall back to default-src, so it has to be named. Scripts, styles and
  // images added to the markup would be blocked by 'none'; posting the form is not governed by
  // default-src.
  reply.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; frame-ancestors 'none'");
  return reply;
}

Reply show_form(Service& service, Call& call) {
  std::string accounts;
  const auto preferred = service.auto_approve_user();
  for (const auto& user : service.users.all()) {
    // Without a preferred user no option is marked, and the browser then preselects the first,
    // which is the oldest account.
    const bool selected = preferred && preferred->id == user.id;
    accounts += "<option value=\"" + escape_html(user.email) + "\"" +
                (selected ? " selected" : "") + ">" +
                escape_html(user.name + " <" + user.email + ">") + "</option>";
  }
  return page(200,
              "<h1>Sign in a Vellumox device</h1>"
              "<form method=\"post\" action=\"/device\">"
              "<p><label>Code <input name=\"user_code\" value=\"" +
                  escape_html(call.query("user_code")) +
                  "\" autocomplete=\"off\"></label></p>"
                  "<p><label>Account <select name=\"email\">" +
                  accounts +
                  "</select></label></p>"
                  "<p><button name=\"decision\" value=\"approve\">Approve</button> "
                  "<button name=\"decision\" value=\"deny\">Deny</button></p></form>");
}

Reply submit_form(Service& service, Call& call) {
  // A page of another site must not approve a code on the person's behalf.
  const std::string origin = call.header("Origin");
  if (!origin.empty() && origin != "http://" + call.header("Host")) {
    return page(403, "<p>Forbidden.</p>");
  }
  httplib::Params form;
  httplib::detail::parse_query_text(call.body, form);
  auto field = [&](const char* name) {
    // A missing field reads as an empty text, so a form without a decision ends in the 400 answer
    // below.
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  const std::string decision = field("decision");
  Decision result = Decision::NotFound;
  if (decision == "approve") {
    const auto user = service.users.by_email(field("email"));
    // Returning here leaves the code undecided, so the person can still submit it with another
    // account.
    if (!user)
      return page(404, "<p>Unknown account.</p>");
    result = service.device_codes.approve(field("user_code"), user->id);
  } else if (decision == "deny") {
    result = service.device_codes.deny(field("user_code"));
  } else {
    return page(400, "<p>Choose Approve or Deny.</p>");
  }
  switch (result) {
    case Decision::Done:
      return page(200, decision == "approve"
                           ? "<p>Device approved. You can return to the application.</p>"
                           : "<p>Sign-in denied.</p>");
    case Decision::NotFound:
      return page(404, "<p>Unknown code. Check the code shown by the application.</p>");
    case Decision::Expired:
      return page(409, "<p>This code has expired. Start the sign-in again.</p>");
    case Decision::AlreadyDecided:
      // Leaves the switch for the 409 below, which also gives the function a return after the last
      // case.
      break;
  }
  return page(409, "<p>This code was already used.</p>");
}

}  // namespace

// The handlers hold the service by reference, so it must outlive their registration in the router.
void add_verification_page(Router& router, Service& service) {
  router.get("/device", [&service](Call& c) { return show_form(service, c); });
  router.post("/device", [&service](Call& c) { return submit_form(service, c); });
}

}  // namespace vx::devserver
