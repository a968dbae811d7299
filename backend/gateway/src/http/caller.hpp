// Who is calling: the database role and JWT claims a data route runs with, from the
// Authorization header (an access token, or the publishable key for anonymous callers).
// Routes that touch data (REST, and later functions, realtime and storage) all use this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace vemra::http {

struct Caller {
  std::string role;  // anon, authenticated or service_role
  nlohmann::json claims;
  std::string claims_text;
  std::optional<std::string> user_id;  // the `sub` claim
  std::optional<std::string> session_id;
  // The session came from a password sign-in of an account that asks for the e-mail code,
  // and the code has not been given yet: data routes must refuse it.
  bool second_step_pending = false;
  std::optional<std::string> token;  // the access token, when one was presented
};

struct CallerError {
  int status;
  std::string code;
  std::string message;
};

// The claim that marks a session still waiting for its second sign-in step.
inline constexpr const char* kSecondStepClaim = "second_step_pending";

struct CallerResult {
  // Shared, not copied: a session's callers come from a cache of verified tokens.
  std::shared_ptr<const Caller> caller;
  std::optional<CallerError> error;
};

CallerResult resolve_caller(const Request& request, const std::string& jwt_secret,
                            const std::string& publishable_key, std::int64_t now);

// The same rules for a bare token (WebSocket routes receive it in a message or a parameter).
CallerResult resolve_token(const std::optional<std::string>& token, const std::string& jwt_secret,
                           const std::string& publishable_key, std::int64_t now);

// resolve_caller plus the refusal of sessions still waiting for their second step, as every
// data route needs; the error answer is in the REST protocol's JSON shape.
std::optional<Response> refuse_unless_data_caller(const CallerResult& result);

std::int64_t unix_now();

}  // namespace vemra::http
