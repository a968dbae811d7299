#include "auth/service.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

#include "auth/users.hpp"
#include "core/crypto.hpp"
#include "core/log.hpp"
#include "core/slow_work.hpp"

namespace vemra::auth {

namespace {

// Every transaction here runs as service_role with a matching claims document; what labels the
// operation.
db::Actor service_actor(const char* what) {
  return db::Actor{"service_role", R"({"role":"service_role"})", "POST", what};
}

// Maps a verify type to the token kinds it may consume: email accepts a magiclink, signup or
// invite token, email_change accepts either half of a change, and an unknown type gives an empty
// list, which both verify paths refuse.
std::vector<std::string> kinds_for_type(const std::string& type) {
  if (type == "email") return {"magiclink", "signup", "invite"};
  if (type == "signup" || type == "magiclink" || type == "recovery" || type == "invite" ||
      type == "reauthentication")
    return {type};
  if (type == "email_change") return {"email_change", "email_change_current"};
  return {};
}

mail::Kind mail_kind(const std::string& kind) {
  if (kind == "signup") return mail::Kind::confirm_signup;
  if (kind == "recovery") return mail::Kind::reset_password;
  if (kind == "email_change") return mail::Kind::change_email;
  if (kind == "email_change_current") return mail::Kind::confirm_email_change_current;
  if (kind == "reauthentication") return mail::Kind::reauthentication;
  if (kind == "invite") return mail::Kind::invite_user;
  // Any kind not listed above, magiclink included, uses the magic-link template.
  return mail::Kind::magic_link;
}

// Column recording when the last e-mail of a kind went out.
const char* sent_column(const std::string& kind) {
  if (kind == "signup") return "confirmation_sent_at";
  if (kind == "recovery") return "recovery_sent_at";
  if (kind == "email_change") return "email_change_sent_at";
  if (kind == "reauthentication") return "reauthentication_sent_at";
  if (kind == "invite") return "invited_at";
  // magiclink and email_change_current have no column, so send_mail skips the timestamp update for
  // them.
  return nullptr;
}

AuthError invalid_email() {
  return AuthError(400, "validation_failed", "Unable to validate email address: invalid format");
}

// The extra object is merged into the error body, adding weak_password.reasons = ["length"].
AuthError weak_password() {
  return AuthError(422, "weak_password", "Password should be at least 6 characters.",
                   {{"weak_password", {{"reasons", nlohmann::json::array({"length"})}}}});
}

// The answer to the first of the two confirmations of an e-mail change.
constexpr const char* kOtherAddressPending =
    "Confirmation link accepted. Please proceed to confirm link sent to the other email";

// The same answer is used for unknown, spent, expired and mismatched tokens.
AuthError otp_expired() {
  return AuthError(403, "otp_expired", "Token has expired or is invalid");
}

AuthError session_ended() {
  return AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
}

AuthError second_step_required() {
  return AuthError(403, "insufficient_aal",
                   "This session still needs the e-mail code of its second sign-in step");
}

std::string strip_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

// full_name wins over name; a non-string value is skipped, and with neither the result is "".
std::string display_name(const nlohmann::json& row) {
  auto meta = row.value("raw_user_meta_data", nlohmann::json::object());
  for (const char* k : {"full_name", "name"}) {
    auto it = meta.find(k);
    if (it != meta.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

// Password hashing (argon2id, 19 MiB and tens of milliseconds each) on a few workers at most.
SlowWork& password_work() {
  // With 8 hardware threads the arguments are 4, 32 and ten seconds; hardware_concurrency may
  // report 0, and the max keeps each count at least 1.
  static SlowWork work(std::max(1u, std::thread::hardware_concurrency() / 2),
                       4 * std::max(1u, std::thread::hardware_concurrency()),
                       std::chrono::seconds(10));
  return work;
}

template <class F>
decltype(auto) with_password_work(F&& f) {
  // A full pool is answered as a rate limit rather than a server error, so clients back off.
  try {
    return password_work().run(std::forward<F>(f));
  } catch (const SlowWork::Busy&) {
    throw AuthError(429, "over_request_rate_limit",
                    "Too many sign-ins at once. Please try again in a moment.");
  }
}

std::string hash_password(const std::string& password) {
  return with_password_work([&] { return crypto::hash_password(password); });
}

bool verify_password(const std::string& hash, const std::string& password) {
  return with_password_work([&] { return crypto::verify_password(hash, password); });
}

// Spends about as long as a real check, so that a missing account answers no faster than a
// wrong password.
void burn_password_check(const std::string& password) {
  // Built once, on the first check for a missing account, from a random password nobody knows; the
  // dummy hash itself is made outside the pool, and only the checks against it go through
  // password_work.
  static const std::string dummy = crypto::hash_password(crypto::random_token(16));
  verify_password(dummy, password);
}

// App metadata of accounts created by the e-mail routes; google_sign_in counts only provider
// google as its own, so these accounts never pass as Google ones.
const std::string kEmailApp = R"({"provider":"email","providers":["email"]})";

}  // namespace

bool redirect_allowed(const std::string& url, const std::vector<std::string>& patterns) {
  struct Parts {
    std::string scheme, host, port;
    bool any_address = false;
  };
  auto parse = [](const std::string& u, Parts& p) {
    auto sep = u.find("://");
    // No "://", or an empty scheme as in "://x", does not parse.
    if (sep == std::string::npos || sep == 0) return false;
    p.scheme = u.substr(0, sep);
    for (char& c : p.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // scheme is non-empty here because sep > 0; it must start with a letter and hold only letters,
    // digits, '+', '-' or '.'.
    if (!std::isalpha(static_cast<unsigned char>(p.scheme[0]))) return false;
    for (char c : p.scheme)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
        return false;
    std::string rest = u.substr(sep + 3);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // A bare '*' authority only has meaning in a pattern; as a target it is refused below.
    if (authority == "*") {
      p.any_address = true;
      return true;
    }
    // Credentials or backslashes in the address would let a URL name another host than it
    // seems to.
    if (authority.find_first_of("@\\") != std::string::npos) return false;
    // Split at the last colon: "host:8080" gives host and "8080"; with no colon the port is "",
    // which only a pattern without a port, or with '*', matches.
    auto colon = authority.rfind(':');
    p.host = authority.substr(0, colon);
    p.port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    for (char& c : p.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
  };
  // Any control or whitespace character anywhere refuses the URL before it is parsed.
  for (unsigned char c : url)
    if (std::iscntrl(c) || std::isspace(c)) return false;
  Parts target;
  if (!parse(url, target) || target.any_address) return false;
  for (const auto& pattern : patterns) {
    Parts p;
    // Patterns that fail to parse or name another scheme are skipped, not treated as errors.
    if (!parse(pattern, p) || p.scheme != target.scheme) continue;
    if (p.any_address) return true;
    if (p.host == target.host && (p.port == "*" || p.port == target.port)) return true;
  }
  return false;
}

AuthService::AuthService(const Config& config, const Secrets& secrets, db::Pool& pool,
                         mail::Outbox& mail)
    : config_(config), secrets_(secrets), pool_(pool), mail_(mail), tokens_(config, secrets) {}

// Each kind has its own limiter, so using up sign-in attempts leaves the sign-up, e-mail and
// invite budgets untouched.
bool AuthService::allow(Rate kind, std::string_view caller) {
  switch (kind) {
    case Rate::sign_in: return sign_in_rate_.allow(caller);
    case Rate::sign_up: return sign_up_rate_.allow(caller);
    case Rate::email: return email_rate_.allow(caller);
    case Rate::invite: return invite_rate_.allow(caller);
  }
  // Reached only with a value outside the enum, which is refused.
  return false;
}

std::string AuthService::allowed_redirect(const std::string& requested) const {
  // An empty or disallowed address falls back to site_url silently instead of failing the request.
  if (!requested.empty() && redirect_allowed(requested, config_.redirect_allow)) return requested;
  return config_.site_url;
}

std::string AuthService::link(const std::string& token, const std::string& type,
                              const std::string& redirect_to) const {
  // The link points at this gateway's GET /auth/v1/verify, and its redirect is filtered here as
  // well as in send_mail.
  return config_.public_url + "/auth/v1/verify?" +
         http::build_query({{"token", token},
                            {"type", type},
                            {"redirect_to", allowed_redirect(redirect_to)}});
}

void AuthService::send_mail(db::Tx& tx, const nlohmann::json& user, const std::string& kind,
                            const std::string& to, const std::string& redirect_to,
                            const std::string& new_email) {
  // The token is issued in the caller's transaction, together with the mail and the sent-at
  // timestamp below; the last argument is false only for invitations.
  std::string user_id = user.at("id");
  auto issued = tokens_.issue(tx, user_id, kind, to, allowed_redirect(redirect_to),
                              kind != "invite");
  mail::TemplateData data;
  data.email = to;
  data.name = display_name(user);
  data.code = issued.code;
  data.new_email = new_email;
  // Both confirmations of an e-mail change are verified as the protocol's one type.
  std::string type = kind == "email_change_current" ? "email_change" : kind;
  // Reauthentication mails carry only the code; every other kind also gets a link.
  if (kind != "reauthentication") data.link = link(issued.link_token, type, redirect_to);
  // otp_expiry is in seconds: 3600 gives 60 minutes, and anything under 120, such as 30, gives 1.
  data.expires_minutes = std::max(1, config_.otp_expiry / 60);
  mail_.send(tx, mail_kind(kind), data);
  if (const char* col = sent_column(kind)) {
    tx.run({db::Statement{std::string("UPDATE auth.users SET ") + col + " = now() WHERE id = $1",
                          {user_id}}});
  }
}

nlohmann::json AuthService::sign_up(const std::string& email, const std::string& password,
                                    const nlohmann::json& data, const std::string& redirect_to,
                                    const RequestInfo& info) {
  // Validation comes before the database, and hashing comes before the transaction opens, so the
  // slow hash is not spent inside it.
  std::string e = normalize_email(email);
  if (!valid_email(e)) throw invalid_email();
  if (password.size() < 6) throw weak_password();
  nlohmann::json meta = data.is_object() ? data : nlohmann::json::object();
  std::string hash = hash_password(password);

  db::Tx tx(pool_, service_actor("signup"));
  // A pre-check for the common case; the unique violation caught below (SQLSTATE 23505) covers a
  // sign-up for the same address that lands in between.
  if (user_by_email(tx, e)) throw AuthError(422, "user_already_exists", "User already registered");
  db::Result r;
  try {
    // With confirm_email on, email_confirmed_at starts NULL and the account waits for its mail;
    // otherwise it is confirmed at once.
    r = tx.one(db::Statement{
        "INSERT INTO auth.users AS u (email, encrypted_password, raw_user_meta_data, "
        "raw_app_meta_data, email_confirmed_at) VALUES ($1, $2, $3::jsonb, $4::jsonb, CASE WHEN "
        "$5::boolean THEN NULL ELSE now() END) RETURNING row_to_json(u)::text",
        {e, hash, meta.dump(), kEmailApp, config_.confirm_email ? "true" : "false"}});
  } catch (const db::Error& err) {
    if (err.sqlstate == "23505") throw AuthError(422, "user_already_exists", "User already registered");
    throw;
  }
  auto row = nlohmann::json::parse(r.get(0, 0));
  if (config_.confirm_email) {
    send_mail(tx, row, "signup", e, redirect_to);
    // Read again so the answer includes the confirmation_sent_at that send_mail just set; no
    // session starts until the address is confirmed.
    auto fresh = user_by_id(tx, row["id"]);
    tx.commit();
    return user_json(*fresh);
  }
  // Without confirmation the sign-up signs in directly, with amr password.
  auto s = tokens_.start_session(tx, row["id"], "password", false, info);
  tx.commit();
  return session_json(s);
}

nlohmann::json AuthService::password_grant(const std::string& email, const std::string& password,
                                           const RequestInfo& info) {
  // Failures are counted per normalized address under the password: key, in three steps: a first
  // transaction checks the count and reads the account, the hash check runs outside any
  // transaction, and a second transaction records the outcome.
  std::string e = normalize_email(email);
  std::string key = "password:" + e;
  std::optional<nlohmann::json> row;
  {
    db::Tx tx(pool_, service_actor("token"));
    tokens_.check_attempts(tx, key, config_.password_attempts);
    row = user_by_email(tx, e);
    tx.commit();
  }
  bool ok = false;
  if (row && (*row)["encrypted_password"].is_string()) {
    ok = verify_password((*row)["encrypted_password"].get<std::string>(), password);
  } else {
    burn_password_check(password);
  }

  db::Tx tx(pool_, service_actor("token"));
  if (!ok) {
    tokens_.record_failure(tx, key);
    tx.commit();
    // The failure is committed before the throw, so it counts toward the limit.
    throw AuthError(400, "invalid_credentials", "Invalid login credentials");
  }
  std::string id = (*row)["id"];
  // Confirmation and ban are read afresh in the second transaction rather than taken from the
  // earlier row; an account deleted in between answers as bad credentials.
  auto state = tx.one(db::Statement{
      "SELECT (email_confirmed_at IS NOT NULL)::text, coalesce(banned_until > now(), false)::text "
      "FROM auth.users WHERE id = $1",
      {id}});
  if (state.rows() == 0) throw AuthError(400, "invalid_credentials", "Invalid login credentials");
  // Unconfirmed and banned accounts fail here without clearing the attempt count, even with the
  // right password.
  if (config_.confirm_email && state.get(0, 0) != "true")
    throw AuthError(400, "email_not_confirmed", "Email not confirmed");
  if (state.get(0, 1) == "true") throw AuthError(400, "user_banned", "User is banned");
  tokens_.clear_attempts(tx, key);
  // update_user requires password_checked_at within the last five minutes before require_2fa may
  // be turned off.
  tx.run({db::Statement{"UPDATE auth.users SET password_checked_at = now() WHERE id = $1", {id}}});
  auto meta = (*row).value("raw_user_meta_data", nlohmann::json::object());
  // Only a JSON true in require_2fa starts the session with its second step pending; the string
  // "true" does not.
  bool second_step = meta.is_object() && meta.value("require_2fa", nlohmann::json(false)) == true;
  auto s = tokens_.start_session(tx, id, "password", second_step, info);
  tx.commit();
  return session_json(s);
}

nlohmann::json AuthService::refresh_grant(const std::string& refresh_token) {
  // An empty token is refused before any transaction is opened.
  if (refresh_token.empty())
    throw AuthError(400, "validation_failed", "refresh_token is required");
  db::Tx tx(pool_, service_actor("token"));
  auto s = tokens_.refresh(tx, refresh_token);
  tx.commit();
  return session_json(s);
}

void AuthService::send_otp(const std::string& email, const nlohmann::json& data, bool create_user,
                           const std::string& redirect_to) {
  std::string e = normalize_email(email);
  if (!valid_email(e)) throw invalid_email();
  db::Tx tx(pool_, service_actor("otp"));
  auto row = user_by_email(tx, e);
  // With no account and create_user off this is a 422 otp_disabled; otherwise an account is made
  // without a password, holding the given data.
  if (!row) {
    if (!create_user) throw AuthError(422, "otp_disabled", "Signups not allowed for otp");
    auto r = tx.one(db::Statement{
        "INSERT INTO auth.users AS u (email, raw_user_meta_data, raw_app_meta_data) "
        "VALUES ($1, $2::jsonb, $3::jsonb) RETURNING row_to_json(u)::text",
        {e, (data.is_object() ? data : nlohmann::json::object()).dump(), kEmailApp}});
    row = nlohmann::json::parse(r.get(0, 0));
  }
  // An unconfirmed account created here confirms with its sign-up mail; one that already has a
  // password (a sign-up someone else may have made) gets a magic link, which drops it.
  bool sign_up_mail = (*row)["email_confirmed_at"].is_null() && !(*row)["encrypted_password"].is_string();
  send_mail(tx, *row, sign_up_mail ? "signup" : "magiclink", e, redirect_to);
  tx.commit();
}

// Turns a consumed token into the verify result: reauthentication marks reauthenticated_at and
// returns the user, an e-mail change applies or half-applies the new address, and every other kind
// confirms the address and starts a session. type_out, when given, receives the token's kind for
// the link fragment.
nlohmann::json AuthService::session_after_token(db::Tx& tx, const nlohmann::json& token,
                                                const RequestInfo& info, std::string* type_out) {
  std::string kind = token.at("kind");
  std::string user_id = token.at("user_id");
  if (type_out) *type_out = kind;
  if (kind == "reauthentication") {
    tx.run({db::Statement{"UPDATE auth.users SET reauthenticated_at = now() WHERE id = $1",
                          {user_id}}});
    auto row = user_by_id(tx, user_id);
    if (!row) throw otp_expired();
    return user_json(*row);
  }
  std::string amr = "otp";
  if (kind == "email_change" || kind == "email_change_current") {
    // The new address's token names it; the old address's token is about the pending change.
    std::string fresh;
    if (kind == "email_change") {
      fresh = token.at("relates_to");
    } else {
      auto row = user_by_id(tx, user_id);
      if (!row || !(*row)["email_change"].is_string()) throw otp_expired();
      fresh = (*row)["email_change"];
    }
    // fresh is the address being moved to; it must not belong to another account when the change
    // lands.
    auto taken = user_by_email(tx, fresh);
    if (taken && (*taken)["id"] != user_id)
      throw AuthError(422, "email_exists",
                      "A user with this email address has already been registered");
    // With secure_email_change, the first token flips the status from 0 to 1 and returns only a
    // message; the second finds status 1, updates nothing here and falls through to the change.
    // Either of the two tokens may come first.
    if (config_.secure_email_change) {
      // The first of the two confirmations is recorded; the second makes the change.
      auto first = tx.one(db::Statement{
          "UPDATE auth.users SET email_change_confirm_status = 1 WHERE id = $1 AND "
          "email_change = $2 AND email_change_confirm_status = 0 RETURNING id",
          {user_id, fresh}});
      if (first.rows() > 0) return nlohmann::json{{"msg", kOtherAddressPending}};
    }
    // Matching email_change = fresh makes a token for an earlier pending address fail once a newer
    // request has replaced it.
    auto r = tx.one(db::Statement{
        "UPDATE auth.users SET email = $2, email_change = NULL, email_change_sent_at = NULL, "
        "email_change_confirm_status = 0, "
        "email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
        "WHERE id = $1 AND email_change = $2 RETURNING id",
        {user_id, fresh}});
    if (r.rows() == 0) throw otp_expired();
    // Whichever token was not used is void now.
    tx.run({db::Statement{
        "DELETE FROM auth.one_time_tokens WHERE user_id = $1 AND kind IN ('email_change', "
        "'email_change_current')",
        {user_id}}});
  } else {
    // A password set at an unconfirmed sign-up may be someone else's, waiting for the owner of
    // the address to confirm it: only the sign-up's own confirmation keeps it.
    tx.run({db::Statement{
        "UPDATE auth.users SET encrypted_password = CASE WHEN email_confirmed_at IS NULL AND "
        "$2::text <> 'signup' THEN NULL ELSE encrypted_password END, "
        "email_confirmed_at = coalesce(email_confirmed_at, now()) WHERE id = $1",
        {user_id, kind}}});
    // amr records how the session was made; signup tokens keep otp.
    if (kind == "recovery") amr = "recovery";
    else if (kind == "invite") amr = "invite";
    else if (kind == "magiclink") amr = "magiclink";
  }
  return session_json(tokens_.start_session(tx, user_id, amr, false, info));
}

nlohmann::json AuthService::verify(const nlohmann::json& body, const RequestInfo& info) {
  // Two forms are accepted: a token_hash from a link, or an e-mail address with its code.
  std::string type = body.value("type", "");
  auto kinds = kinds_for_type(type);
  if (kinds.empty()) throw AuthError(400, "validation_failed", "Unsupported verification type");

  db::Tx tx(pool_, service_actor("verify"));
  std::optional<nlohmann::json> token;
  if (body.contains("token_hash") && body["token_hash"].is_string()) {
    token = tokens_.consume_link(tx, body["token_hash"].get<std::string>(), kinds);
    if (!token) {
      tx.commit();
      throw otp_expired();
    }
  } else {
    std::string email = body.value("email", "");
    std::string code = body.value("token", "");
    // Surrounding spaces and tabs are trimmed; a code of only spaces becomes empty and is refused
    // below.
    code.erase(0, code.find_first_not_of(" \t"));
    code.erase(code.find_last_not_of(" \t") + 1);
    if (email.empty() || code.empty())
      throw AuthError(400, "validation_failed", "Verify requires an email and a token, or a token_hash");
    // Attempts are counted per normalized address under code:, the same key update_user uses for
    // re-authentication codes.
    std::string key = "code:" + normalize_email(email);
    tokens_.check_attempts(tx, key, config_.otp_attempts);
    token = tokens_.consume_code(tx, email, kinds, code);
    if (!token) {
      // A wrong code is counted and committed before the error, so guesses add up across requests.
      tokens_.record_failure(tx, key);
      tx.commit();
      throw otp_expired();
    }
    tokens_.clear_attempts(tx, key);
  }
  // The token's effect is applied in the same transaction that consumed it.
  auto out = session_after_token(tx, *token, info, nullptr);
  tx.commit();
  return out;
}

// Answers a browser link with the URL to send it to; each AuthError it catches becomes an error
// fragment instead of an exception.
std::string AuthService::verify_link(const std::string& token, const std::string& type,
                                     const std::string& redirect_to, const RequestInfo& info) {
  auto kinds = kinds_for_type(type);
  std::string target = strip_fragment(allowed_redirect(redirect_to));
  // The description is percent-encoded into a fixed failure fragment reused by the early exits.
  const std::string failure =
      "#error=access_denied&error_code=otp_expired&error_description=" +
      http::encode_component("Email link is invalid or has expired");
  // Reauthentication tokens are accepted only as codes, and their mails carry no link.
  if (kinds.empty() || type == "reauthentication" || token.empty()) return target + failure;
  try {
    db::Tx tx(pool_, service_actor("verify"));
    auto row = tokens_.consume_link(tx, token, kinds);
    if (!row) {
      tx.commit();
      return target + failure;
    }
    // The return address given when the mail was sent, not whatever the link now says.
    if (auto stored = row->find("redirect_to"); stored != row->end() && stored->is_string())
      target = strip_fragment(allowed_redirect(stored->get<std::string>()));
    std::string kind;
    auto session = session_after_token(tx, *row, info, &kind);
    tx.commit();
    // The first half of a secure e-mail change carries only a message, passed on as #message=.
    if (session.contains("msg"))
      return target + "#message=" + http::encode_component(session["msg"].get<std::string>());
    // The session JSON is copied back into SessionTokens so session_fragment can build the
    // fragment with the token's kind.
    SessionTokens s;
    s.access_token = session["access_token"];
    s.refresh_token = session["refresh_token"];
    s.expires_at = session["expires_at"];
    s.expires_in = session["expires_in"];
    return target + "#" + session_fragment(s, kind);
  } catch (const AuthError& e) {
    return target + "#error=access_denied&error_code=" + http::encode_component(e.code) +
           "&error_description=" + http::encode_component(e.message);
  }
}

void AuthService::recover(const std::string& email, const std::string& redirect_to) {
  std::string e = normalize_email(email);
  // The address format is checked first, so a malformed address is a 400 whether or not it exists.
  if (!valid_email(e)) throw invalid_email();
  db::Tx tx(pool_, service_actor("recover"));
  auto row = user_by_email(tx, e);
  // No account: the same answer as with one, so the form does not reveal who has an account.
  if (row) send_mail(tx, *row, "recovery", e, redirect_to);
  tx.commit();
}

void AuthService::resend(const std::string& type, const std::string& email,
                         const std::string& redirect_to) {
  std::string e = normalize_email(email);
  if (!valid_email(e)) throw invalid_email();
  db::Tx tx(pool_, service_actor("resend"));
  // signup sends again only to an unconfirmed account; a confirmed or unknown address gets the
  // same silent success.
  if (type == "signup") {
    auto row = user_by_email(tx, e);
    if (row && (*row)["email_confirmed_at"].is_null()) send_mail(tx, *row, "signup", e, redirect_to);
  } else if (type == "email_change") {
    // For email_change the address given is the pending new one, so the mail goes to it and not to
    // the account's current address.
    auto r = tx.one(db::Statement{
        "SELECT row_to_json(u)::text FROM auth.users u WHERE u.email_change = $1", {e}});
    if (r.rows() > 0) send_mail(tx, nlohmann::json::parse(r.get(0, 0)), "email_change", e, redirect_to);
  } else {
    throw AuthError(400, "validation_failed", "Unsupported resend type");
  }
  tx.commit();
}

// A caller without a session id skips the check and gets no time back; one whose session row is
// gone gets session_not_found. Otherwise the session's authenticated_at time is returned.
std::optional<std::int64_t> AuthService::live_session(db::Tx& tx, const http::Caller& caller) {
  if (!caller.session_id) return std::nullopt;
  auto at = tokens_.authenticated_at(tx, *caller.session_id);
  if (!at) throw session_ended();
  return at;
}

nlohmann::json AuthService::get_user(const http::Caller& caller) {
  db::Tx tx(pool_, service_actor("user"));
  // Only the side effect is used: an ended session throws before the user is read.
  live_session(tx, caller);
  auto row = user_by_id(tx, *caller.user_id);
  tx.commit();
  if (!row) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  return user_json(*row);
}

nlohmann::json AuthService::update_user(const http::Caller& caller, const nlohmann::json& body,
                                        const std::string& redirect_to) {
  // A session still waiting for its second step cannot change anything.
  if (caller.second_step_pending) throw second_step_required();
  std::optional<std::string> password;
  if (body.contains("password") && body["password"].is_string()) password = body["password"];
  std::optional<std::string> new_email;
  if (body.contains("email") && body["email"].is_string()) new_email = normalize_email(body["email"]);
  if (password && password->size() < 6) throw weak_password();

  db::Tx tx(pool_, service_actor("user"));
  // A token outlives its session by up to an hour: a signed-out session changes nothing.
  auto at = live_session(tx, caller);
  auto row = user_by_id(tx, *caller.user_id);
  if (!row) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  std::string id = (*row)["id"];
  std::string current_email = row->value("email", "");
  // Asking for the current address is no change, and needs no re-authentication.
  if (new_email && *new_email == current_email) new_email.reset();
  if (new_email) {
    if (!valid_email(*new_email)) throw invalid_email();
    if (user_by_email(tx, *new_email))
      throw AuthError(422, "email_exists", "A user with this email address has already been registered");
  }

  if (password || new_email) {
    // A password or e-mail change needs a recent sign-in in this session, a re-authentication
    // code confirmed in the last five minutes, or that code given here as the nonce.
    bool recent = at && http::unix_now() - *at <= config_.reauth_window;
    if (!recent) {
      // Otherwise a re-authentication code confirmed through verify in the last five minutes,
      // stored as reauthenticated_at, also counts.
      auto r = tx.one(db::Statement{
          "SELECT coalesce(reauthenticated_at > now() - interval '5 minutes', false)::text "
          "FROM auth.users WHERE id = $1",
          {id}});
      recent = r.get(0, 0) == "true";
    }
    if (!recent && body.contains("nonce") && body["nonce"].is_string()) {
      // The same attempt limit as verify, or six digits could be guessed here instead.
      std::string key = "code:" + current_email;
      tokens_.check_attempts(tx, key, config_.otp_attempts);
      recent = tokens_.consume_code(tx, current_email, {"reauthentication"},
                                    body["nonce"].get<std::string>())
                   .has_value();
      if (recent) tokens_.clear_attempts(tx, key);
      else tokens_.record_failure(tx, key);
    }
    if (!recent) {
      try {
        // A fresh code is sent, then the transaction is committed so the mail is kept although the
        // call fails with 400 reauthentication_needed.
        send_mail(tx, *row, "reauthentication", current_email, "");
      } catch (const AuthError& e) {
        if (e.status != 429) throw;  // a code sent moments ago is still good
      }
      tx.commit();
      throw AuthError(400, "reauthentication_needed",
                      password ? "Password update requires reauthentication"
                               : "Email change requires reauthentication");
    }
  }

  if (password) {
    // Only an existing password can match; this costs one more hash check on the pool.
    if (row->contains("encrypted_password") && (*row)["encrypted_password"].is_string() &&
        verify_password((*row)["encrypted_password"].get<std::string>(), *password)) {
      throw AuthError(422, "same_password",
                      "New password should be different from the old password.");
    }
    tx.run({db::Statement{"UPDATE auth.users SET encrypted_password = $2 WHERE id = $1",
                          {id, hash_password(*password)}}});
    // Whoever knew the old password (or holds a stolen session) is out; this session stays.
    tx.run({db::Statement{
        "DELETE FROM auth.sessions WHERE user_id = $1 AND ($2::uuid IS NULL OR id <> $2::uuid)",
        {id, caller.session_id}}});
  }
  if (new_email) {
    // The new address is only recorded as pending; the change itself happens when a mailed token
    // is verified.
    tx.run({db::Statement{
        "UPDATE auth.users SET email_change = $2, email_change_confirm_status = 0 WHERE id = $1",
        {id, *new_email}}});
    send_mail(tx, *row, "email_change", *new_email, redirect_to);
    // The old address hears of it too: a stolen session must not move the account quietly.
    // With the secure setting the change also waits for the old address's confirmation.
    if (config_.secure_email_change) {
      send_mail(tx, *row, "email_change_current", current_email, redirect_to, *new_email);
    } else {
      mail::TemplateData notice;
      notice.email = current_email;
      notice.name = display_name(*row);
      notice.new_email = *new_email;
      mail_.send(tx, mail::Kind::email_changing, notice);
    }
  }
  if (password || new_email) {
    // A re-authentication is good for one round of changes: it is cleared once used.
    tx.run({db::Statement{"UPDATE auth.users SET reauthenticated_at = NULL WHERE id = $1", {id}}});
  }
  if (body.contains("data") && body["data"].is_object()) {
    nlohmann::json meta = row->value("raw_user_meta_data", nlohmann::json::object());
    bool second_step_before = meta.is_object() && meta.value("require_2fa", nlohmann::json(false)) == true;
    merge_metadata(meta, body["data"]);
    bool second_step_after = meta.is_object() && meta.value("require_2fa", nlohmann::json(false)) == true;
    // Merging comes first so the check sees the result: require_2fa going from true to anything
    // else needs a password_checked_at within the last five minutes.
    if (second_step_before && !second_step_after) {
      // Dropping the sign-in code needs the password given moments ago, not only a session.
      auto r = tx.one(db::Statement{
          "SELECT coalesce(password_checked_at > now() - interval '5 minutes', false)::text "
          "FROM auth.users WHERE id = $1",
          {id}});
      if (r.get(0, 0) != "true")
        throw AuthError(403, "password_check_required",
                        "Turning off two-step verification requires a recent password check");
    }
    tx.run({db::Statement{"UPDATE auth.users SET raw_user_meta_data = $2::jsonb WHERE id = $1",
                          {id, meta.dump()}}});
  }
  // updated_at is touched on every call, even one with an empty body.
  tx.run({db::Statement{"UPDATE auth.users SET updated_at = now() WHERE id = $1", {id}}});
  auto fresh = user_by_id(tx, id);
  tx.commit();
  return user_json(*fresh);
}

void AuthService::reauthenticate(const http::Caller& caller) {
  // Same gate as update_user; the code goes to the account's current address.
  if (caller.second_step_pending) throw second_step_required();
  db::Tx tx(pool_, service_actor("reauthenticate"));
  live_session(tx, caller);
  auto row = user_by_id(tx, *caller.user_id);
  if (!row) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  send_mail(tx, *row, "reauthentication", row->value("email", ""), "");
  tx.commit();
}

void AuthService::logout(const http::Caller& caller, const std::string& scope) {
  db::Tx tx(pool_, service_actor("logout"));
  // A caller without a session id ends every session of the user whatever the scope; local ends
  // only the caller's own.
  if (scope == "global" || !caller.session_id) {
    tx.run({db::Statement{"DELETE FROM auth.sessions WHERE user_id = $1", {*caller.user_id}}});
  } else if (scope == "others") {
    tx.run({db::Statement{"DELETE FROM auth.sessions WHERE user_id = $1 AND id <> $2::uuid",
                          {*caller.user_id, *caller.session_id}}});
  } else {
    tx.run({db::Statement{"DELETE FROM auth.sessions WHERE id = $1::uuid", {*caller.session_id}}});
  }
  tx.commit();
}

std::string AuthService::google_sign_in(const std::string& email, const std::string& name,
                                        const std::string& redirect_to, const RequestInfo& info) {
  std::string e = normalize_email(email);
  if (!valid_email(e)) throw invalid_email();
  std::string display = name;
  display.erase(0, display.find_first_not_of(" \t"));
  display.erase(display.find_last_not_of(" \t") + 1);
  if (display.empty()) display = e.substr(0, e.find('@'));

  db::Tx tx(pool_, service_actor("google"));
  auto row = user_by_email(tx, e);
  std::string id;
  if (!row) {
    nlohmann::json meta = {{"full_name", display}, {"name", display}, {"email", e},
                           {"email_verified", true}};
    auto r = tx.one(db::Statement{
        "INSERT INTO auth.users (email, raw_user_meta_data, raw_app_meta_data, "
        "email_confirmed_at) VALUES ($1, $2::jsonb, $3::jsonb, now()) RETURNING id::text",
        {e, meta.dump(), R"({"provider":"google","providers":["google"]})"}});
    id = r.get(0, 0);
  } else {
    // Nobody proved owning the address on the stand-in's page, so it never enters (or
    // confirms) an account that something else made or protects: only its own.
    auto app = row->value("raw_app_meta_data", nlohmann::json::object());
    // Own means provider google, providers exactly ["google"], no password and a confirmed
    // address; an account from sign-up, send_otp or invite_user fails at least one of these.
    bool own = app.is_object() && app.value("provider", nlohmann::json()) == "google" &&
               app.value("providers", nlohmann::json()) == nlohmann::json::array({"google"}) &&
               !(*row)["encrypted_password"].is_string() && !(*row)["email_confirmed_at"].is_null();
    if (!own)
      throw AuthError(422, "identity_not_google",
                      "Esta dirección pertenece a una cuenta que no se creó con Google. Entra "
                      "con su contraseña o con un enlace mágico.");
    id = (*row)["id"];
  }
  auto s = tokens_.start_session(tx, id, "oauth", false, info);
  tx.commit();
  // The session goes in the fragment of the filtered return address, with an empty kind and
  // provider_token=local appended.
  return strip_fragment(allowed_redirect(redirect_to)) + "#" + session_fragment(s, "") +
         "&provider_token=local";
}

AuthService::Invitation AuthService::invite_user(const std::string& email,
                                                 const nlohmann::json& data,
                                                 const std::string& redirect_to) {
  // Invitations go to new and existing accounts alike; only a new account sets created.
  std::string e = normalize_email(email);
  if (!valid_email(e)) throw invalid_email();
  db::Tx tx(pool_, service_actor("invite"));
  Invitation out;
  auto row = user_by_email(tx, e);
  if (!row) {
    auto r = tx.one(db::Statement{
        "INSERT INTO auth.users AS u (email, raw_user_meta_data, raw_app_meta_data) "
        "VALUES ($1, $2::jsonb, $3::jsonb) RETURNING row_to_json(u)::text",
        {e, (data.is_object() ? data : nlohmann::json::object()).dump(), kEmailApp}});
    row = nlohmann::json::parse(r.get(0, 0));
    out.created = true;
  } else if (data.is_object() && !data.empty()) {
    nlohmann::json meta = row->value("raw_user_meta_data", nlohmann::json::object());
    merge_metadata(meta, data);
    tx.run({db::Statement{"UPDATE auth.users SET raw_user_meta_data = $2::jsonb WHERE id = $1",
                          {(*row)["id"].get<std::string>(), meta.dump()}}});
  }
  out.user_id = (*row)["id"];
  // send_mail issues invite tokens with its last flag false and records invited_at.
  send_mail(tx, *row, "invite", e, redirect_to);
  tx.commit();
  return out;
}

}  // namespace vemra::auth
