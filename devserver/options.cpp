/*
 * Turns the command line into an `Options` value or a reason for refusal. `parse_options` walks
 * the arguments once from left to right, handing durations to `seconds` and the address to
 * `parse_listen`. Order matters for accounts, since a name or practice belongs to the latest
 * `--user` before it. Rules that need the whole line, such as the required data directory, are
 * checked after the walk.
 */
#include "options.h"

#include <charconv>

namespace vx::devserver {

const char* const kUsage = R"(usage: vellumox-devserver --data-dir DIR [options]
       vellumox-devserver admin [--server ORIGIN] METHOD PATH [JSON]

  --data-dir DIR            state (database, blobs, signing key); created if missing
  --listen HOST:PORT        address to bind (default 127.0.0.1:8417; port 0 picks one)
  --user EMAIL --name NAME [--practice TEXT]
                            an account to create (repeatable); without any, a demo
                            account demo@vellumox.test ("Demo User") exists
  --auto-approve            approve device codes when issued, for the first --user
                            (or the demo account)
  --access-ttl SECS         access token lifetime (default 900)
  --refresh-ttl SECS        refresh token lifetime (default 2592000)
  --device-interval SECS    poll interval of device codes (default 5)
  --device-expires-in SECS  lifetime of device codes (default 900)
  --url-ttl SECS            lifetime of pre-signed storage addresses (default 600)
  --quota-bytes BYTES       bytes each account may hold; uploads beyond get 507
  --exit-on-stdin-eof       stop when standard input closes
)";

namespace {

// The number must fill the whole text: "15m" stops at the "m" and is refused, as is empty text.
// Zero is allowed. The upper limit is 100 * 365 * 86400 = 3153600000, which needs the 64-bit
// arithmetic that `LL` brings.
Outcome<std::int64_t> seconds(const std::string& flag, const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 100LL * 365 * 86400) {
    return Outcome<std::int64_t>::refused(flag + " needs a number of seconds");
  }
  return value;
}

// Works on its own copy of the options and returns it with host and port set, so the caller takes
// the result over only on success.
Outcome<Options> parse_listen(Options options, const std::string& value) {
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:8417"
  // splits into "[::1]" and 8417, and the brackets are removed below to leave "::1".
  const auto colon = value.rfind(':');
  int port = -1;
  if (colon != std::string::npos) {
    const char* first = value.data() + colon + 1;
    const char* last = value.data() + value.size();
    const auto [end, error] = std::from_chars(first, last, port);
    if (error != std::errc() || end != last)
      port = -1;
  }
  if (colon == std::string::npos || colon == 0 || port < 0 || port > 65535) {
    return Outcome<Options>::refused("--listen needs HOST:PORT");
  }
  options.host = value.substr(0, colon);
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  options.port = port;
  return options;
}

}  // namespace

Outcome<Options> parse_options(const std::vector<std::string>& args) {
  Options options;
  bool have_data_dir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Advances `i` past the value, so the loop goes on with the argument after it. The next
    // argument is taken as the value even if it starts with "--".
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    // Returns at once, so help works without `--data-dir`; arguments before it have already been
    // checked.
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      return options;
    }
    if (flag == "--auto-approve") {
      options.service.auto_approve = true;
      continue;
    }
    if (flag == "--exit-on-stdin-eof") {
      options.exit_on_stdin_eof = true;
      continue;
    }
    // Every flag from here on takes a value. A new flag without one must be handled above with its
    // own `continue`, or it would swallow the next argument.
    const std::string* v = value();
    if (v == nullptr)
      return Outcome<Options>::refused("unknown flag or missing value: " + flag);
    // Set by the flags that hold a duration, so that they share the one conversion at the end of
    // the loop; it stays null for the others.
    std::int64_t* target = nullptr;
    if (flag == "--data-dir") {
      options.service.data_dir = *v;
      have_data_dir = true;
    } else if (flag == "--listen") {
      auto parsed = parse_listen(options, *v);
      if (!parsed.ok())
        return parsed;
      options = parsed.value();
    } else if (flag == "--user") {
      options.service.users.push_back(InitialUser{*v, "", std::nullopt});
    } else if (flag == "--name" || flag == "--practice") {
      if (options.service.users.empty())
        return Outcome<Options>::refused(flag + " needs a --user before it");
      // `emplace()` creates the optional's string and returns a reference to it, so both branches
      // name a string to assign to. It runs only for `--practice`, leaving the field unset
      // otherwise.
      auto& user = options.service.users.back();
      (flag == "--name" ? user.name : user.practice_name.emplace()) = *v;
    } else if (flag == "--access-ttl") {
      target = &options.service.tokens.access_secs;
    } else if (flag == "--refresh-ttl") {
      target = &options.service.tokens.refresh_secs;
    } else if (flag == "--device-interval") {
      target = &options.service.device.interval_secs;
    } else if (flag == "--device-expires-in") {
      target = &options.service.device.expires_in_secs;
    } else if (flag == "--url-ttl") {
      target = &options.service.url_ttl_secs;
    } else if (flag == "--quota-bytes") {
      std::int64_t bytes = 0;
      const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), bytes);
      // Zero is accepted as a quota; negative, overflowing or partly numeric text is not.
      if (error != std::errc() || end != v->data() + v->size() || bytes < 0) {
        return Outcome<Options>::refused("--quota-bytes needs a number of bytes");
      }
      options.service.quota_bytes = bytes;
    } else {
      return Outcome<Options>::refused("unknown flag: " + flag);
    }
    if (target != nullptr) {
      auto secs = seconds(flag, *v);
      // The refusal is wrapped anew because `seconds` returns a different `Outcome` type.
      if (!secs.ok())
        return Outcome<Options>::refused(secs.reason());
      *target = secs.value();
    }
  }
  if (!have_data_dir)
    return Outcome<Options>::refused("--data-dir is required");
  // Can only be judged now, as `--name` follows its `--user`. An empty `--name` is refused in the
  // same way as a missing one.
  for (const auto& user : options.service.users) {
    if (user.name.empty())
      return Outcome<Options>::refused("--user " + user.email + " needs --name");
  }
  return options;
}

}  // namespace vx::devserver
