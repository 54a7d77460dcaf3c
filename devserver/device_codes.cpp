/*
 * Runs device grants as rows of the device_codes table that move from pending to approved or
 * denied, and from approved to spent. issue() inserts the pending row, approve() and deny() settle
 * it through decide() by user code, and poll() finds it by the hash of the device code and reports
 * its state. Expiry is not a stored state but is worked out from expires_at on each call.
 */
#include "device_codes.h"

#include <openssl/rand.h>

#include <cctype>
#include <stdexcept>

#include "crypto.h"

namespace vx::devserver {
namespace {

// Consonants only: no vowels (no words), no look-alike digits.
constexpr char kUserCodeAlphabet[] = "BCDFGHJKLMNPQRSTVWXZ";
constexpr std::size_t kUserCodeLength = 8;
// Polls this much early still count as on time (network jitter).
constexpr std::int64_t kPollSlackMs = 200;

std::string random_user_code() {
  std::string code;
  while (code.size() < kUserCodeLength) {
    unsigned char byte = 0;
    // Bytes 240 to 255 are drawn again, since they would favour the first 16 letters. Byte 45
    // gives 45 % 20 = 5, the letter H.
    if (RAND_bytes(&byte, 1) != 1)
      throw std::runtime_error("the random generator failed");
    if (byte < 240)
      code.push_back(kUserCodeAlphabet[byte % 20]);  // 240 = 12 * 20: no bias
  }
  return code;
}

PollAnswer answer(PollAnswer::Kind kind, std::int64_t interval = 0) {
  PollAnswer a;
  a.kind = kind;
  a.interval = interval;
  return a;
}

std::string display_user_code(const std::string& code) {
  return code.substr(0, 4) + "-" + code.substr(4);
}

}  // namespace

std::optional<std::string> DeviceCodes::normalize_user_code(const std::string& user_code) {
  std::string code;
  for (char c : user_code) {
    if (c == '-' || c == ' ')
      continue;
    // The cast is needed because isalpha is undefined for negative char values. Vowels pass this
    // check but match no issued code.
    if (!std::isalpha(static_cast<unsigned char>(c)))
      return std::nullopt;
    code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (code.size() != kUserCodeLength)
    return std::nullopt;
  return code;
}

IssuedDeviceCode DeviceCodes::issue(const std::string& client_id, const std::string& scope,
                                    const std::string& device_name) {
  const std::int64_t now = clock_.now_secs();
  IssuedDeviceCode issued{random_base64url(32), "", settings_.expires_in_secs,
                          settings_.interval_secs};
  auto db = db_.write();
  // Expired rows stay for a day (86400 s), so a late poll hears Expired rather than Unknown.
  db.prepare("DELETE FROM device_codes WHERE expires_at < ?1").bind(1, now - 86400).run();
  for (;;) {
    const std::string user_code = random_user_code();
    auto taken = db.prepare("SELECT 1 FROM device_codes WHERE user_code = ?1");
    // A user code is looked up on its own in decide(), so it must name one row; a code already in
    // the table, even an expired one, is drawn again.
    if (taken.bind(1, user_code).step())
      continue;
    db.prepare(
          "INSERT INTO device_codes (device_code_hash, user_code, client_id, scope, "
          "device_name, expires_at, interval_secs, state) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending')")
        .bind(1, sha256_hex(issued.device_code))
        .bind(2, user_code)
        .bind(3, client_id)
        .bind(4, scope)
        .bind(5, device_name)
        .bind(6, now + settings_.expires_in_secs)
        .bind(7, settings_.interval_secs)
        .run();
    issued.user_code = display_user_code(user_code);
    return issued;
  }
}

PollAnswer DeviceCodes::poll(const std::string& client_id, const std::string& device_code) {
  using Kind = PollAnswer::Kind;
  const std::int64_t now_ms = clock_.now_ms();
  const std::string hash = sha256_hex(device_code);
  auto db = db_.write();
  auto row = db.prepare(
      "SELECT client_id, state, expires_at, interval_secs, last_poll_ms, user_id, scope "
      "FROM device_codes WHERE device_code_hash = ?1");
  // A missing row, another client's code and a spent code get the same answer, so the caller
  // cannot tell them apart.
  if (!row.bind(1, hash).step() || row.text(0) != client_id || row.text(1) == "spent") {
    return answer(Kind::Unknown);
  }
  const std::string state = row.text(1);
  // Expiry is tested before the decision: an approved code that is not collected in time is
  // Expired too, and the second named by expires_at already counts as late.
  if (now_ms / 1000 >= row.integer(2))
    return answer(Kind::Expired);
  if (state == "denied")
    return answer(Kind::Denied);
  if (state == "approved") {
    db.prepare("UPDATE device_codes SET state = 'spent' WHERE device_code_hash = ?1")
        .bind(1, hash)
        .run();
    PollAnswer approved = answer(Kind::Approved);
    approved.user_id = row.text(5);
    approved.scope = row.text(6);
    return approved;
  }
  std::int64_t interval = row.integer(3);
  // The first poll has no last_poll_ms and is never too fast. With an interval of 5 s, a poll
  // after 4800 ms is on time (4800 + 200 = 5000), while one after 4799 ms is too fast and raises
  // the interval to 10 s.
  const bool too_fast = !row.is_null(4) && now_ms - row.integer(4) + kPollSlackMs < interval * 1000;
  if (too_fast)
    interval += 5;
  // The poll time is saved even when the poll was too fast, so each early poll starts the wait
  // again with the raised interval.
  db.prepare(
        "UPDATE device_codes SET last_poll_ms = ?2, interval_secs = ?3 "
        "WHERE device_code_hash = ?1")
      .bind(1, hash)
      .bind(2, now_ms)
      .bind(3, interval)
      .run();
  return too_fast ? answer(Kind::SlowDown, interval) : answer(Kind::Pending);
}

Decision DeviceCodes::approve(const std::string& user_code, const std::string& user_id) {
  return decide(user_code, "approved", user_id);
}

Decision DeviceCodes::deny(const std::string& user_code) {
  return decide(user_code, "denied", std::nullopt);
}

Decision DeviceCodes::decide(const std::string& user_code, const char* state,
                             const std::optional<std::string>& user_id) {
  const auto code = normalize_user_code(user_code);
  if (!code)
    return Decision::NotFound;
  auto db = db_.write();
  auto row = db.prepare("SELECT state, expires_at FROM device_codes WHERE user_code = ?1");
  if (!row.bind(1, *code).step())
    return Decision::NotFound;
  if (clock_.now_secs() >= row.integer(1))
    return Decision::Expired;
  // Only a pending code can be decided, so the first decision stands and a later approve or deny
  // changes nothing.
  if (row.text(0) != "pending")
    return Decision::AlreadyDecided;
  db.prepare("UPDATE device_codes SET state = ?2, user_id = ?3 WHERE user_code = ?1")
      .bind(1, *code)
      .bind(2, std::string(state))
      .bind(3, user_id)
      .run();
  return Decision::Done;
}

}  // namespace vx::devserver
