/*
 * Turns an Authorization header or a bare token into a shared Caller. A missing token or the
 * publishable key yields one shared anonymous caller; anything else is verified as a JWT, and its
 * role, subject, session and second-step flag are read from the claims. Verified callers are
 * cached per token and secret until their exp, so repeated requests skip verification.
 * refuse_unless_data_caller then turns an error or a pending second step into the JSON answer a
 * data route returns.
 */
#include "http/caller.hpp"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "core/crypto.hpp"
#include "core/jwt.hpp"

namespace vemra::http {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// Tokens verified recently, so that a session's stream of requests is not checked (decoded,
// hashed, parsed) again each time. Entries end with their token's expiry; the cache is small
// and simply starts over when full.
class VerifiedTokens {
 public:
  std::shared_ptr<const Caller> find(const std::string& token, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(token);
    // An entry at or past its expiry counts as absent, but it stays in the map until the next
    // clear or until keep overwrites it.
    if (it == entries_.end() || it->second.expires <= now) return nullptr;
    return it->second.caller;
  }
  void keep(const std::string& token, std::shared_ptr<const Caller> caller,
            std::int64_t expires) {
    std::lock_guard lock(mutex_);
    // Clearing everything at capacity bounds memory without tracking age; the cost is that up to
    // 4096 callers must be verified again.
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_[token] = Entry{std::move(caller), expires};
  }

 private:
  static constexpr std::size_t kCapacity = 4096;
  struct Entry {
    std::shared_ptr<const Caller> caller;
    std::int64_t expires;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

VerifiedTokens& verified_tokens() {
  static VerifiedTokens cache;
  return cache;
}

}  // namespace

CallerResult resolve_token(const std::optional<std::string>& token, const std::string& jwt_secret,
                           const std::string& publishable_key, std::int64_t now) {
  CallerResult out;
  // An empty token and the publishable key, compared in constant time, are treated the same as no
  // token at all.
  if (!token || token->empty() || crypto::equal_constant_time(*token, publishable_key)) {
    // Built once on first use and then shared by every anonymous request.
    static const std::shared_ptr<const Caller> anon = [] {
      auto c = std::make_shared<Caller>();
      c->role = "anon";
      c->claims = {{"role", "anon"}};
      c->claims_text = c->claims.dump();
      return c;
    }();
    out.caller = anon;
    return out;
  }
  // The secret is part of the key so that two gateways in one process (tests) never mix.
  std::string cache_key = *token + '\n' + jwt_secret;
  if (auto cached = verified_tokens().find(cache_key, now)) {
    out.caller = std::move(cached);
    return out;
  }
  auto v = jwt::verify(*token, jwt_secret, now);
  if (!v.ok()) {
    // Expired tokens get PGRST303 and "JWT expired"; every other verification failure gets
    // PGRST301 with jwt::describe's text.
    out.error = CallerError{401, v.status == jwt::Status::expired ? "PGRST303" : "PGRST301",
                            v.status == jwt::Status::expired
                                ? "JWT expired"
                                : std::string("JWT could not be verified: ") +
                                      jwt::describe(v.status)};
    return out;
  }
  Caller c;
  auto role = v.claims.find("role");
  // A missing or non-string role falls back to anon, which then passes the allowed-role check
  // below.
  c.role = role != v.claims.end() && role->is_string() ? role->get<std::string>() : "anon";
  if (c.role != "anon" && c.role != "authenticated" && c.role != "service_role") {
    out.error = CallerError{401, "PGRST301", "JWT role \"" + c.role + "\" is not allowed"};
    return out;
  }
  if (auto sub = v.claims.find("sub"); sub != v.claims.end() && sub->is_string())
    c.user_id = sub->get<std::string>();
  if (auto sid = v.claims.find("session_id"); sid != v.claims.end() && sid->is_string())
    c.session_id = sid->get<std::string>();
  // Only a boolean claim sets the flag; a claim of any other type leaves it false.
  if (auto p = v.claims.find(kSecondStepClaim); p != v.claims.end() && p->is_boolean())
    c.second_step_pending = p->get<bool>();
  c.claims_text = v.claims.dump();
  std::optional<std::int64_t> expires;
  if (auto exp = v.claims.find("exp"); exp != v.claims.end() && exp->is_number_integer())
    expires = exp->get<std::int64_t>();
  c.claims = std::move(v.claims);
  c.token = *token;
  // Made shared and const before caching, so the cache and each request that reads it point to the
  // same caller without copying it.
  auto shared = std::make_shared<const Caller>(std::move(c));
  // Tokens without an expiry are checked every time.
  if (expires) verified_tokens().keep(cache_key, shared, *expires);
  out.caller = std::move(shared);
  return out;
}

CallerResult resolve_caller(const Request& request, const std::string& jwt_secret,
                            const std::string& publishable_key, std::int64_t now) {
  std::optional<std::string> token;
  if (auto auth = request.headers.get("Authorization")) {
    std::string_view v = *auth;
    // Needs more than seven characters, so "Bearer " with nothing after it is refused; the
    // scheme's case is ignored. A missing header is not an error: the token stays empty and the
    // caller becomes anon.
    if (v.size() > 7 && iequals(v.substr(0, 7), "bearer ")) {
      token = std::string(v.substr(7));
    } else {
      CallerResult out;
      out.error = CallerError{401, "PGRST301", "Authorization must be a Bearer token"};
      return out;
    }
  }
  return resolve_token(token, jwt_secret, publishable_key, now);
}

std::optional<Response> refuse_unless_data_caller(const CallerResult& result) {
  if (result.error) {
    auto r = Response::json(result.error->status, {{"code", result.error->code},
                                                   {"message", result.error->message},
                                                   {"details", nullptr},
                                                   {"hint", nullptr}});
    r.headers.set("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return r;
  }
  // Reached only without an error, when resolve_token has set caller.
  if (result.caller->second_step_pending) {
    return Response::json(
        403, {{"code", "42501"},
              {"message", "This session still needs the e-mail code of its second sign-in step"},
              {"details", nullptr},
              {"hint", "Verify the code sent to the account's e-mail (type \"email\") to get a "
                       "full session."}});
  }
  return std::nullopt;
}

}  // namespace vemra::http
