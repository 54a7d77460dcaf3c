/*
 * Issues, checks, renews and ends token pairs, one sessions row per pair. Tokens leave in plain
 * form just once, in the returned IssuedTokens; the table keeps their SHA-256 hashes, so a lookup
 * hashes the presented token and searches for that. A row is usable while it is not revoked and
 * the matching expiry lies in the future.
 */
#include "sessions.h"

#include "crypto.h"

namespace vx::devserver {
namespace {

IssuedTokens fresh_pair(const std::string& user_id, const std::string& scope,
                        const TokenLifetimes& lifetimes) {
  return IssuedTokens{user_id,
                      "vxa_" + random_base64url(32),
                      "vxr_" + random_base64url(32),
                      lifetimes.access_secs,
                      lifetimes.refresh_secs,
                      scope};
}

}  // namespace

IssuedTokens Sessions::issue(const std::string& user_id, const std::string& scope) {
  IssuedTokens tokens = fresh_pair(user_id, scope, lifetimes_);
  const std::int64_t now = clock_.now_secs();
  auto db = db_.write();
  // The expiries are stored as absolute seconds, while the returned pair carries lifetimes: 60
  // seconds issued at 1000 is stored as 1060.
  db.prepare(
        "INSERT INTO sessions (user_id, access_hash, access_expires_at, refresh_hash, "
        "refresh_expires_at, scope) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, user_id)
      .bind(2, sha256_hex(tokens.access_token))
      .bind(3, now + tokens.expires_in)
      .bind(4, sha256_hex(tokens.refresh_token))
      .bind(5, now + tokens.refresh_expires_in)
      .bind(6, scope)
      .run();
  return tokens;
}

// The expiry is strict: a token stored with 1060 still works at 1059 and is refused at 1060.
// Unknown, expired and revoked tokens all give the same empty result.
std::optional<std::string> Sessions::user_for_access_token(const std::string& token) {
  auto db = db_.read();
  auto row = db.prepare(
      "SELECT user_id FROM sessions WHERE access_hash = ?1 AND revoked = 0 "
      "AND access_expires_at > ?2");
  if (!row.bind(1, sha256_hex(token)).bind(2, clock_.now_secs()).step())
    return std::nullopt;
  return row.text(0);
}

// Overwrites both hashes in the same row, so the old access token and the old refresh token stop
// matching at once, and using a refresh token twice fails the second time. The user and scope
// carry over, and both lifetimes start again from now.
std::optional<IssuedTokens> Sessions::rotate(const std::string& refresh_token) {
  const std::int64_t now = clock_.now_secs();
  auto db = db_.write();
  auto row = db.prepare(
      "SELECT id, user_id, scope FROM sessions WHERE refresh_hash = ?1 AND revoked = 0 "
      "AND refresh_expires_at > ?2");
  if (!row.bind(1, sha256_hex(refresh_token)).bind(2, now).step())
    return std::nullopt;
  IssuedTokens tokens = fresh_pair(row.text(1), row.text(2), lifetimes_);
  db.prepare(
        "UPDATE sessions SET access_hash = ?2, access_expires_at = ?3, refresh_hash = ?4, "
        "refresh_expires_at = ?5 WHERE id = ?1")
      .bind(1, row.integer(0))
      .bind(2, sha256_hex(tokens.access_token))
      .bind(3, now + tokens.expires_in)
      .bind(4, sha256_hex(tokens.refresh_token))
      .bind(5, now + tokens.refresh_expires_in)
      .run();
  return tokens;
}

// MIN only ever shortens: at 1000, an expiry of 1500 becomes 1000, which the strict comparison
// already treats as expired, and one of 900 stays. Without include_refresh the refresh tokens keep
// their expiry, so a client can still rotate its way back in.
void Sessions::expire_all(const std::string& user_id, bool include_refresh) {
  const std::int64_t now = clock_.now_secs();
  auto db = db_.write();
  db.prepare(
        "UPDATE sessions SET access_expires_at = MIN(access_expires_at, ?2), "
        "refresh_expires_at = CASE WHEN ?3 THEN MIN(refresh_expires_at, ?2) "
        "ELSE refresh_expires_at END WHERE user_id = ?1")
      .bind(1, user_id)
      .bind(2, now)
      .bind(3, static_cast<std::int64_t>(include_refresh))
      .run();
}

// Both lookups require revoked = 0, so this ends access and refresh tokens together, whatever
// their expiries.
void Sessions::revoke_all(const std::string& user_id) {
  auto db = db_.write();
  db.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ?1").bind(1, user_id).run();
}

}  // namespace vx::devserver
