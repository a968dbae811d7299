// Sessions and the tokens of the auth service: access tokens (JWT), refresh tokens with
// rotation and reuse detection, one-time tokens (an e-mail link and a six-digit code) and the
// counters of failed attempts. Everything runs inside the caller's transaction.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.hpp"
#include "core/secrets.hpp"
#include "db/tx.hpp"

namespace vemra::auth {

// An answer of the auth API other than success: status, error code and message (English, as
// the hosted service words them; the interface shows some of them as they come).
struct AuthError : std::runtime_error {
  AuthError(int status, std::string code, std::string message,
            nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(message), status(status), code(std::move(code)),
        message(std::move(message)), extra(std::move(extra)) {}
  int status;
  std::string code, message;
  nlohmann::json extra;  // more fields of the answer (weak_password reasons…)
};

struct RequestInfo {
  std::string ip;
  std::string user_agent;
};

struct SessionTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;
  int expires_in = 0;
  nlohmann::json user;
};

nlohmann::json session_json(const SessionTokens& s);
// The URL fragment that hands a session to a return address (implicit flow).
std::string session_fragment(const SessionTokens& s, const std::string& type);

class TokenStore {
 public:
  TokenStore(const Config& config, const Secrets& secrets) : config_(config), secrets_(secrets) {}

  // Starts a session for the user (and records the sign-in).
  SessionTokens start_session(db::Tx& tx, const std::string& user_id, const std::string& amr,
                              bool second_step_pending, const RequestInfo& info);
  // Exchanges a refresh token for a new pair; throws AuthError.
  SessionTokens refresh(db::Tx& tx, const std::string& refresh_token);
  // When the session's owner last proved who they are (seconds since the epoch); nullopt when
  // the session has ended (signed out, or unused for longer than sessions live).
  std::optional<std::int64_t> authenticated_at(db::Tx& tx, const std::string& session_id);

  struct Issued {
    std::string link_token;
    std::string code;
  };
  // A new one-time token of `kind` for the user (replacing any earlier one); throws 429 when
  // the last one of that kind went out less than the send interval ago.
  Issued issue(db::Tx& tx, const std::string& user_id, const std::string& kind,
               const std::string& relates_to, const std::string& redirect_to,
               bool throttled = true);
  // Finds and deletes the live token that matches; nullopt when none does. Expired tokens are
  // deleted too and count as no match.
  std::optional<nlohmann::json> consume_code(db::Tx& tx, const std::string& email,
                                             const std::vector<std::string>& kinds,
                                             const std::string& code);
  std::optional<nlohmann::json> consume_link(db::Tx& tx, const std::string& link_token,
                                             const std::vector<std::string>& kinds);

  // Failed-attempt counters per key (e.g. "password:ana@x.com"): throws 429 once `limit`
  // failures happened within the attempt window.
  void check_attempts(db::Tx& tx, const std::string& key, int limit);
  void record_failure(db::Tx& tx, const std::string& key);
  void clear_attempts(db::Tx& tx, const std::string& key);

 private:
  SessionTokens tokens_for(db::Tx& tx, const std::string& user_id, const std::string& session_id,
                           const std::string& amr, std::int64_t authenticated_at, bool pending,
                           std::string refresh_token);

  const Config& config_;
  const Secrets& secrets_;

  // Refresh tokens rotated in the last few seconds: parent hash → the child issued for it.
  // Two tabs refreshing at once both get the same new token instead of tripping reuse
  // detection. Kept in memory only (tokens are stored hashed).
  struct Recent {
    std::string child;
    std::int64_t until;
  };
  std::mutex recent_mutex_;
  std::unordered_map<std::string, Recent> recent_;
};

}  // namespace vemra::auth
