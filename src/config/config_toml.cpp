/*
 * Converts between config.toml text and Config. Parsing reads the known keys one after another
 * through the helpers for required strings and optional numbers, and stops at the first problem
 * with an error that names the key. Rendering escapes the strings itself so that the parser reads
 * back the same values. Keys that are not looked up are ignored.
 */
#include "config/config_toml.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "text/path_text.h"

namespace vx {
namespace {

// The wording includes the article because it is placed directly after "found" in the type error.
std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date or time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

SyncError wrong_type(std::string_view key, std::string_view expected, const toml::node& node) {
  return SyncError::config(fmt::format("invalid type for `{}`: expected {}, found {}", key,
                                       expected, type_name(node.type())));
}

// Missing and wrongly typed keys get different messages. An empty string passes here, as only the
// type is checked.
SyncResult<std::string> required_string(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    return err(SyncError::config(fmt::format("missing field `{}`", key)));
  }
  if (!node->is_string()) {
    return err(wrong_type(key, "a string", *node));
  }
  return node->as_string()->get();
}

// An optional non-negative integer key. `at_least` is 1 for the numbers the
// engine divides or waits by, where 0 would stop it from ever running.
SyncResult<std::uint64_t> optional_number(const toml::table& table, std::string_view key,
                                          std::uint64_t fallback, std::int64_t at_least) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    // A missing key is not an error; the caller passes the field's default as the fallback.
    return fallback;
  }
  // A float such as 30.0 is refused too, as no conversion is attempted.
  if (!node->is_integer()) {
    return err(wrong_type(key, "a non-negative integer", *node));
  }
  const std::int64_t value = node->as_integer()->get();
  // This must come before the cast below, which would turn -1 into 18446744073709551615. With
  // at_least 1, a value of -1 fails here and 0 fails at the next check; with at_least 0 the next
  // check cannot fail.
  if (value < 0) {
    return err(SyncError::config(
        fmt::format("invalid value for `{}`: {}, expected a non-negative integer", key, value)));
  }
  if (value < at_least) {
    return err(SyncError::config(
        fmt::format("invalid value for `{}`: {}, expected at least {}", key, value, at_least)));
  }
  return static_cast<std::uint64_t>(value);
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
        // negative, count as below 0x20 and be escaped one by one. As it is, they are copied
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  return out + '"';
}

}  // namespace

SyncResult<Config> parse_config_toml(std::string_view text) {
  toml::table table;
  // toml++ reports bad syntax by throwing here; the exception is turned into a SyncError, so
  // callers see one kind of failure.
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return err(SyncError::config(fmt::format("TOML parse error at line {}, column {}: {}",
                                             e.source().begin.line, e.source().begin.column,
                                             e.description())));
  }
  // The default member values serve as fallbacks for the numbers below, so each number is passed
  // in before it is overwritten.
  Config config;
  VX_TRY_ASSIGN(const auto folder, required_string(table, "sync_folder"));
  config.sync_folder = path_from_utf8(folder);
  VX_TRY_ASSIGN(config.api_url, required_string(table, "api_url"));
  VX_TRY_ASSIGN(config.web_url, required_string(table, "web_url"));
  VX_TRY_ASSIGN(config.poll_interval_secs,
                optional_number(table, "poll_interval_secs", config.poll_interval_secs, 1));
  VX_TRY_ASSIGN(config.chunk_size, optional_number(table, "chunk_size", config.chunk_size, 0));
  // The lower limit is 1 here and for poll_interval_secs; chunk_size and max_delete accept 0.
  VX_TRY_ASSIGN(config.max_concurrency,
                optional_number(table, "max_concurrency", config.max_concurrency, 1));
  VX_TRY_ASSIGN(config.max_delete, optional_number(table, "max_delete", config.max_delete, 0));
  return config;
}

SyncResult<std::string> render_config_toml(const Config& config) {
  // A path that cannot be expressed as UTF-8 is refused rather than written lossily, since the
  // file would then name a different folder.
  const std::optional<std::string> folder = path_utf8(config.sync_folder);
  if (!folder) {
    return err(SyncError::config("path contains invalid UTF-8 characters"));
  }
  // The strings arrive already quoted and escaped, so the template has no quotes of its own.
  // max_delete is left out, so saving over a file that sets it drops that key and the next load
  // falls back to 100.
  return fmt::format(
      "sync_folder = {}\n"
      "api_url = {}\n"
      "web_url = {}\n"
      "poll_interval_secs = {}\n"
      "chunk_size = {}\n"
      "max_concurrency = {}\n",
      toml_string(*folder), toml_string(config.api_url), toml_string(config.web_url),
      config.poll_interval_secs, config.chunk_size, config.max_concurrency);
}

}  // namespace vx
