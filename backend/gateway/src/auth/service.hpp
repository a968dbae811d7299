// The auth service's operations, independent of HTTP: sign-up, the password and refresh
// grants, one-time codes and links, recovery, the user's own record, re-authentication,
// sign-out, the Google sign-in stand-in, and invitations for the edge functions.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/tokens.hpp"
#include "core/config.hpp"
#include "core/rate_limit.hpp"
#include "core/secrets.hpp"
#include "db/pool.hpp"
#include "http/caller.hpp"
#include "mail/outbox.hpp"

namespace vemra::auth {

class AuthService {
 public:
  AuthService(const Config& config, const Secrets& secrets, db::Pool& pool, mail::Outbox& mail);

  // Each returns the JSON body of a successful answer or throws AuthError.
  nlohmann::json sign_up(const std::string& email, const std::string& password,
                         const nlohmann::json& data, const std::string& redirect_to,
                         const RequestInfo& info);
  nlohmann::json password_grant(const std::string& email, const std::string& password,
                                const RequestInfo& info);
  nlohmann::json refresh_grant(const std::string& refresh_token);
  void send_otp(const std::string& email, const nlohmann::json& data, bool create_user,
                const std::string& redirect_to);
  nlohmann::json verify(const nlohmann::json& body, const RequestInfo& info);
  // An e-mail link was opened: the address to send the browser to (tokens or the error in
  // the fragment).
  std::string verify_link(const std::string& token, const std::string& type,
                          const std::string& redirect_to, const RequestInfo& info);
  void recover(const std::string& email, const std::string& redirect_to);
  void resend(const std::string& type, const std::string& email, const std::string& redirect_to);

  nlohmann::json get_user(const http::Caller& caller);
  nlohmann::json update_user(const http::Caller& caller, const nlohmann::json& body,
                             const std::string& redirect_to);
  void reauthenticate(const http::Caller& caller);
  void logout(const http::Caller& caller, const std::string& scope);

  // The Google stand-in: signs the person in (creating the account on first use) and returns
  // the return address with the session in the fragment.
  std::string google_sign_in(const std::string& email, const std::string& name,
                             const std::string& redirect_to, const RequestInfo& info);

  struct Invitation {
    std::string user_id;
    bool created = false;
  };
  // Creates the account when missing (its metadata merged with `data`) and e-mails an
  // invitation link. For the edge functions (invite-member).
  Invitation invite_user(const std::string& email, const nlohmann::json& data,
                         const std::string& redirect_to);

  // The return address to use: the requested one when the allow-list permits it, else the
  // site address.
  std::string allowed_redirect(const std::string& requested) const;

  const Config& config() const { return config_; }

  // Request rates per caller (a network address, or the signed-in user for invitations);
  // the limits per account address are the failed-attempt counts and otp-interval.
  enum class Rate { sign_in, sign_up, email, invite };
  bool allow(Rate kind, std::string_view caller);

 private:
  std::string link(const std::string& token, const std::string& type,
                   const std::string& redirect_to) const;
  // `new_email`: for the old address's confirmation of an e-mail change, the address asked for.
  void send_mail(db::Tx& tx, const nlohmann::json& user, const std::string& kind,
                 const std::string& to, const std::string& redirect_to,
                 const std::string& new_email = "");
  // When the caller's session last proved who they are; throws when that session has ended.
  std::optional<std::int64_t> live_session(db::Tx& tx, const http::Caller& caller);
  nlohmann::json session_after_token(db::Tx& tx, const nlohmann::json& token,
                                     const RequestInfo& info, std::string* type_out);

  const Config& config_;
  const Secrets& secrets_;
  db::Pool& pool_;
  mail::Outbox& mail_;
  TokenStore tokens_;
  // Bursts and refills: generous for a person, short for a script working through addresses.
  RateLimiter sign_in_rate_{30, std::chrono::seconds(2)};
  RateLimiter sign_up_rate_{10, std::chrono::seconds(60)};
  RateLimiter email_rate_{10, std::chrono::seconds(60)};
  RateLimiter invite_rate_{50, std::chrono::seconds(60)};
};

// Whether `url` may receive tokens under the allow-list patterns (scheme://host[:port] with
// `*` for any port, or scheme://* for any address of a custom scheme).
bool redirect_allowed(const std::string& url, const std::vector<std::string>& patterns);

}  // namespace vemra::auth
