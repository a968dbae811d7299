/*
 * Issues and checks the secrets behind sessions and e-mailed codes, keeping only their SHA-256
 * hashes in the database. Sign-in runs start_session, which creates the session and its first
 * refresh token and then calls tokens_for to sign the access token. Refresh rotates the refresh
 * token and keeps an in-memory map, guarded by a mutex, so a retried old token gets the same child
 * within a grace period. issue stores one link token and one code per user and kind, and the
 * consume methods delete the row they match. The attempt helpers keep a failure count per key in
 * auth.attempts within a sliding window.
 */
#include "auth/tokens.hpp"

#include "auth/users.hpp"
#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "http/caller.hpp"
#include "http/message.hpp"

namespace vemra::auth {

// The answer body for a new or refreshed session, always with token type bearer.
nlohmann::json session_json(const SessionTokens& s) {
  return {{"access_token", s.access_token}, {"token_type", "bearer"},
          {"expires_in", s.expires_in},     {"expires_at", s.expires_at},
          {"refresh_token", s.refresh_token}, {"user", s.user}};
}

// The same session as a query-encoded string for a redirect fragment; type is appended after the
// five fixed fields only when non-empty.
std::string session_fragment(const SessionTokens& s, const std::string& type) {
  http::QueryParams p = {{"access_token", s.access_token},
                         {"expires_at", std::to_string(s.expires_at)},
                         {"expires_in", std::to_string(s.expires_in)},
                         {"refresh_token", s.refresh_token},
                         {"token_type", "bearer"}};
  if (!type.empty()) p.emplace_back("type", type);
  return http::build_query(p);
}

SessionTokens TokenStore::tokens_for(db::Tx& tx, const std::string& user_id,
                                     const std::string& session_id, const std::string& amr,
                                     std::int64_t authenticated_at, bool pending,
                                     std::string refresh_token) {
  // The user row is read first, so a deleted user gets a 403 before any token is signed.
  auto row = user_by_id(tx, user_id);
  if (!row) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  std::int64_t now = http::unix_now();
  SessionTokens s;
  s.expires_in = config_.jwt_expiry;
  // For example, with now 1000 and jwt_expiry 3600, expires_at is 4600 and expires_in is 3600.
  s.expires_at = now + config_.jwt_expiry;
  nlohmann::json claims = {
      {"aud", "authenticated"},
      {"exp", s.expires_at},
      {"iat", now},
      {"iss", config_.public_url + "/auth/v1"},
      {"sub", user_id},
      {"email", row->value("email", "")},
      {"phone", ""},
      {"app_metadata", row->value("raw_app_meta_data", nlohmann::json::object())},
      {"user_metadata", row->value("raw_user_meta_data", nlohmann::json::object())},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", nlohmann::json::array({{{"method", amr}, {"timestamp", authenticated_at}}})},
      {"session_id", session_id},
      {"is_anonymous", false}};
  // amr carries authenticated_at, the time of the original sign-in, so refreshed tokens keep that
  // time rather than the refresh time.
  if (pending) claims[http::kSecondStepClaim] = true;
  s.access_token = jwt::sign(claims, secrets_.jwt_secret);
  s.refresh_token = std::move(refresh_token);
  s.user = user_json(*row);
  return s;
}

SessionTokens TokenStore::start_session(db::Tx& tx, const std::string& user_id,
                                        const std::string& amr, bool second_step_pending,
                                        const RequestInfo& info) {
  // The plain refresh token goes only to the client; the database receives its hash.
  std::string refresh = crypto::random_token(32);
  // A single statement creates the session and its first refresh token, stamps last_sign_in_at,
  // and returns the session id and authenticated_at in epoch seconds.
  auto r = tx.one(db::Statement{
      "WITH s AS (INSERT INTO auth.sessions (user_id, amr, second_step_pending, user_agent, ip) "
      "VALUES ($1, $2, $3::boolean, $4, $5) RETURNING id, authenticated_at), "
      "t AS (INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) "
      "SELECT $6, s.id, $1 FROM s), "
      "u AS (UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1) "
      "SELECT s.id::text, extract(epoch FROM s.authenticated_at)::bigint::text FROM s",
      {user_id, amr, second_step_pending ? "true" : "false", info.user_agent, info.ip,
       crypto::sha256_hex(refresh)}});
  std::string session_id(r.get(0, 0));
  std::int64_t at = std::stoll(std::string(r.get(0, 1)));
  // Every completed sign-in lands in the audit log (refreshes do not come through here); only
  // the method, never a secret.
  if (!second_step_pending)
    tx.run({db::Statement{"SELECT private.audit_login($1::uuid, $2)", {user_id, amr}}});
  return tokens_for(tx, user_id, session_id, amr, at, second_step_pending, std::move(refresh));
}

SessionTokens TokenStore::refresh(db::Tx& tx, const std::string& refresh_token) {
  std::string hash = crypto::sha256_hex(refresh_token);
  // FOR UPDATE locks the token row, so two refreshes presenting the same token run one after the
  // other. The last column is true while the session has been used within session_inactivity
  // seconds.
  auto r = tx.one(db::Statement{
      "SELECT rt.id::text, rt.revoked::text, rt.session_id::text, rt.user_id::text, s.amr, "
      "s.second_step_pending::text, extract(epoch FROM s.authenticated_at)::bigint::text, "
      "(coalesce(s.refreshed_at, s.created_at) > now() - make_interval(secs => $2::int))::text "
      "FROM auth.refresh_tokens rt JOIN auth.sessions s ON s.id = rt.session_id "
      "WHERE rt.token_hash = $1 FOR UPDATE OF rt",
      {hash, std::to_string(config_.session_inactivity)}});
  if (r.rows() == 0) {
    throw AuthError(400, "refresh_token_not_found",
                    "Invalid Refresh Token: Refresh Token Not Found");
  }
  std::string token_id(r.get(0, 0));
  bool revoked = r.get(0, 1) == "true";
  std::string session_id(r.get(0, 2)), user_id(r.get(0, 3)), amr(r.get(0, 4));
  bool pending = r.get(0, 5) == "true";
  std::int64_t at = std::stoll(std::string(r.get(0, 6)));
  std::int64_t now = http::unix_now();

  // Inactivity is tested before revocation, so an idle session is deleted even when a revoked
  // token is presented. The commit comes before the throw, not left to the caller.
  if (r.get(0, 7) != "true") {
    // Unused for longer than sessions live: it ends here, whatever the token.
    tx.run({db::Statement{"DELETE FROM auth.sessions WHERE id = $1", {session_id}}});
    tx.commit();
    throw AuthError(400, "session_expired", "Invalid Refresh Token: Session Expired");
  }
  if (revoked) {
    // recent_ maps an old token's hash to the child it was rotated into. For example, with a
    // 10-second reuse interval and a rotation at 1000, a retry at 1010 still receives that same
    // child.
    std::optional<std::string> child;
    {
      std::lock_guard lock(recent_mutex_);
      auto it = recent_.find(hash);
      // Whole seconds: a strict comparison would shorten the grace by up to one of them.
      if (it != recent_.end() && it->second.until >= now) child = it->second.child;
    }
    // No new rotation happens here; the existing child is reissued with a freshly signed access
    // token.
    if (child) return tokens_for(tx, user_id, session_id, amr, at, pending, *child);
    // A used token came back after its grace period: someone holds a copy. End the session.
    tx.run({db::Statement{"DELETE FROM auth.sessions WHERE id = $1", {session_id}}});
    tx.commit();
    throw AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  }

  std::string next = crypto::random_token(32);
  // Revokes the old token, inserts the child with parent_id pointing at it, and sets refreshed_at,
  // which restarts the inactivity clock.
  tx.run({db::Statement{
      "WITH old AS (UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
      "WHERE id = $1::bigint RETURNING id, session_id, user_id), "
      "ins AS (INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id, parent_id) "
      "SELECT $2, old.session_id, old.user_id, old.id FROM old) "
      "UPDATE auth.sessions SET refreshed_at = now(), updated_at = now() WHERE id = $3",
      {token_id, crypto::sha256_hex(next), session_id}}});
  {
    std::lock_guard lock(recent_mutex_);
    // Expired entries are pruned on each rotation, so the map holds only tokens still within their
    // grace period, plus the new one.
    std::erase_if(recent_, [now](const auto& e) { return e.second.until < now; });
    recent_[hash] = Recent{next, now + config_.refresh_reuse_interval};
  }
  return tokens_for(tx, user_id, session_id, amr, at, pending, std::move(next));
}

std::optional<std::int64_t> TokenStore::authenticated_at(db::Tx& tx,
                                                         const std::string& session_id) {
  // Uses the same inactivity test as refresh. No row, whether the session is missing or idle too
  // long, gives nullopt.
  auto r = tx.one(db::Statement{
      "SELECT extract(epoch FROM authenticated_at)::bigint::text FROM auth.sessions "
      "WHERE id = $1::uuid AND coalesce(refreshed_at, created_at) > now() - "
      "make_interval(secs => $2::int)",
      {session_id, std::to_string(config_.session_inactivity)}});
  if (r.rows() == 0) return std::nullopt;
  return std::stoll(std::string(r.get(0, 0)));
}

TokenStore::Issued TokenStore::issue(db::Tx& tx, const std::string& user_id,
                                     const std::string& kind, const std::string& relates_to,
                                     const std::string& redirect_to, bool throttled) {
  // The throttle reuses the attempts table and treats window_start as the time of the last send.
  if (throttled) {
    // When the last e-mail of this kind went to this user, whether or not its token was
    // used since.
    std::string sent_key = "sent:" + kind + ":" + user_id;
    auto last = tx.one(db::Statement{
        "SELECT extract(epoch FROM now() - window_start)::bigint::text FROM auth.attempts "
        "WHERE key = $1",
        {sent_key}});
    if (last.rows() > 0) {
      long long age = std::stoll(std::string(last.get(0, 0)));
      if (age < config_.otp_interval) {
        // For example, with otp_interval 60 and age 45, the message asks the caller to wait 15
        // seconds.
        throw AuthError(429, "over_email_send_rate_limit",
                        "For security purposes, you can only request this after " +
                            std::to_string(config_.otp_interval - age) + " seconds.");
      }
    }
    tx.run({db::Statement{
        "INSERT INTO auth.attempts (key, window_start, failures) VALUES ($1, now(), 0) "
        "ON CONFLICT (key) DO UPDATE SET window_start = now()",
        {sent_key}}});
  }
  Issued out;
  out.link_token = crypto::random_token(32);
  // The code is hashed with the row id as a prefix, so the same six digits hash differently on
  // different rows.
  out.code = crypto::random_digits(6);
  std::string id = crypto::uuid_v4();
  // The upsert on (user_id, kind) replaces any earlier token, so only the latest link and code of
  // each kind can succeed. Both expire otp_expiry seconds from now.
  tx.run({db::Statement{
      "INSERT INTO auth.one_time_tokens (id, user_id, kind, relates_to, token_hash, code_hash, "
      "redirect_to, expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7, now() + make_interval(secs "
      "=> $8::int)) ON CONFLICT (user_id, kind) DO UPDATE SET id = EXCLUDED.id, relates_to = "
      "EXCLUDED.relates_to, token_hash = EXCLUDED.token_hash, code_hash = EXCLUDED.code_hash, "
      "redirect_to = EXCLUDED.redirect_to, created_at = now(), expires_at = EXCLUDED.expires_at",
      {id, user_id, kind, relates_to, crypto::sha256_hex(out.link_token),
       crypto::sha256_hex(id + ":" + out.code), redirect_to, std::to_string(config_.otp_expiry)}}});
  return out;
}

namespace {
// Column 0 holds the row as JSON text produced by row_to_json.
nlohmann::json token_row(const db::Result& r, int i) { return nlohmann::json::parse(r.get(i, 0)); }

// The token kinds are our own constants, never request text.
std::string kinds_array(const std::vector<std::string>& kinds) {
  // Builds an unquoted Postgres array literal: {"signup","magiclink"} becomes {signup,magiclink},
  // and an empty list becomes {}, which matches no kind.
  std::string a = "{";
  for (std::size_t i = 0; i < kinds.size(); ++i) a += (i ? "," : "") + kinds[i];
  return a + "}";
}
}  // namespace

std::optional<nlohmann::json> TokenStore::consume_code(db::Tx& tx, const std::string& email,
                                                       const std::vector<std::string>& kinds,
                                                       const std::string& code) {
  // Anything other than exactly six characters is rejected before any query runs.
  if (code.size() != 6) return std::nullopt;
  // The rows are selected and locked by normalized address and kind. Each candidate is checked in
  // turn, because the salt differs per row and the code cannot be looked up by its hash.
  auto r = tx.one(db::Statement{
      "SELECT row_to_json(t)::text, (t.expires_at < now())::text FROM auth.one_time_tokens t "
      "WHERE t.relates_to = $1 AND t.kind = ANY($2::text[]) FOR UPDATE",
      {normalize_email(email), kinds_array(kinds)}});
  for (int i = 0; i < r.rows(); ++i) {
    auto row = token_row(r, i);
    std::string expect = row["code_hash"];
    std::string id = row["id"];
    if (!crypto::equal_constant_time(expect, crypto::sha256_hex(id + ":" + code))) continue;
    // A match is deleted even when it has expired, so an expired code cannot be retried, and the
    // expired case returns nullopt. A failed match deletes nothing.
    tx.run({db::Statement{"DELETE FROM auth.one_time_tokens WHERE id = $1", {id}}});
    if (r.get(i, 1) == "true") return std::nullopt;
    return row;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> TokenStore::consume_link(db::Tx& tx, const std::string& link_token,
                                                       const std::vector<std::string>& kinds) {
  // Deleting and returning in one statement lets a link succeed only once, even when two requests
  // race. Expired rows are removed as well and give nullopt.
  auto r = tx.one(db::Statement{
      "DELETE FROM auth.one_time_tokens t WHERE t.token_hash = $1 AND t.kind = ANY($2::text[]) "
      "RETURNING row_to_json(t)::text, (t.expires_at < now())::text",
      {crypto::sha256_hex(link_token), kinds_array(kinds)}});
  if (r.rows() == 0 || r.get(0, 1) == "true") return std::nullopt;
  return token_row(r, 0);
}

void TokenStore::check_attempts(db::Tx& tx, const std::string& key, int limit) {
  // A failure count older than attempt_window is ignored. For example, with limit 5 and five
  // recent failures, the call throws 429. It never increments the count itself.
  auto r = tx.one(db::Statement{
      "SELECT failures::text FROM auth.attempts WHERE key = $1 AND window_start > now() - "
      "make_interval(secs => $2::int)",
      {key, std::to_string(config_.attempt_window)}});
  if (r.rows() > 0 && std::stoi(std::string(r.get(0, 0))) >= limit) {
    throw AuthError(429, "over_request_rate_limit",
                    "Too many failed attempts. Please try again later.");
  }
}

void TokenStore::record_failure(db::Tx& tx, const std::string& key) {
  // A new key starts at 1. An existing key whose window has passed restarts at 1 with a new
  // window; otherwise its count goes up by one. Both CASEs read the row's old window_start.
  tx.run({db::Statement{
      "INSERT INTO auth.attempts AS a (key, window_start, failures) VALUES ($1, now(), 1) "
      "ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN a.window_start <= now() - "
      "make_interval(secs => $2::int) THEN 1 ELSE a.failures + 1 END, window_start = CASE WHEN "
      "a.window_start <= now() - make_interval(secs => $2::int) THEN now() ELSE a.window_start END",
      {key, std::to_string(config_.attempt_window)}}});
}

void TokenStore::clear_attempts(db::Tx& tx, const std::string& key) {
  // Removes the key entirely, so the next failure starts a new window at 1.
  tx.run({db::Statement{"DELETE FROM auth.attempts WHERE key = $1", {key}}});
}

}  // namespace vemra::auth
