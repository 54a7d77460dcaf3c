// The stored credentials record, both ways. Input is read as a stored text
// (a record read and written again reads back the same; a refusal never
// repeats a value) and, cut into fields, as a record to write (writing fails
// iff a text is not UTF-8, else the text reads back to the record).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "auth/credentials_json.h"
#include "fuzz_support.h"
#include "json_oracle.h"
#include "text/utf8.h"

namespace {

using vx::fuzz::require;
namespace auth = vx::auth;

void check_stored_text(std::string_view text) {
  const auto read = auth::credentials_from_json(text);
  if (!read) {
    const auto facts = vx::fuzz::read_json_facts(text);
    const auto refuse = [](std::string_view other) -> std::optional<std::string> {
      auto result = auth::credentials_from_json(other);
      return result ? std::nullopt : std::optional<std::string>(result.error());
    };
    require(!vx::fuzz::repeats_a_value(text, read.error(), facts, refuse),
            "a refusal repeats a stored value");
    return;
  }
  const auto written = auth::credentials_to_json(*read);
  require(written.ok(), "a record that was read can be written");
  const auto again = auth::credentials_from_json(*written);
  require(again.ok() && *again == *read, "a written record reads back the same");
  const auto rewritten = auth::credentials_to_json(*again);
  require(rewritten.ok() && *rewritten == *written, "writing is deterministic");
}

std::uint64_t number_from(const std::string& bytes) {
  std::uint64_t value = 0;
  for (const char c : bytes.substr(0, 8)) {
    value = (value << 8) | static_cast<unsigned char>(c);
  }
  return value;
}

// An empty field stands for an absent profile member.
std::optional<std::string> optional_field(const std::string& field) {
  return field.empty() ? std::nullopt : std::optional<std::string>(field);
}

void check_record(std::string_view input) {
  const auto f = vx::fuzz::split_fields(input, 9);
  const auth::StoredCredentials record{
      f[0], f[1], number_from(f[2]), number_from(f[3]),
      auth::UserInfo{f[4], f[5], f[6], optional_field(f[7]), optional_field(f[8])}};
  bool all_utf8 = true;
  for (const std::size_t i : {0, 1, 4, 5, 6, 7, 8}) {
    all_utf8 = all_utf8 && vx::is_valid_utf8(f[i]);
  }
  const auto written = auth::credentials_to_json(record);
  require(written.ok() == all_utf8, "writing fails iff a text is not UTF-8");
  if (written.ok()) {
    const auto read = auth::credentials_from_json(*written);
    require(read.ok() && *read == record, "a written record reads back the same");
  } else {
    // Whatever the members hold, the refusal reads the same: it quotes none.
    const std::string bad = "\xC0";
    const auth::StoredCredentials other{bad, bad, 0, 0, auth::UserInfo{bad, bad, bad, bad, bad}};
    require(written.error() == auth::credentials_to_json(other).error(),
            "the write error depends on no member");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vx::fuzz::as_text(data, size);
  check_stored_text(input);
  check_record(input);
  return 0;
}
