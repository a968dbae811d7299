#include "auth/routes.hpp"

#include "auth/service.hpp"
#include "core/log.hpp"
#include "http/caller.hpp"

namespace vemra::auth {

namespace {

using http::Request;
using http::Response;

// Version string sent in the version header of every answer built here, the empty 204 of logout
// included.
constexpr const char* kApiVersion = "2024-01-01";

Response answer(int status, const nlohmann::json& body) {
  auto r = Response::json(status, body);
  r.headers.set("X-Supabase-Api-Version", kApiVersion);
  return r;
}

// The error body is code and message plus every key of e.extra, which may overwrite them;
// weak_password uses this to add its reasons. A 429 also tells the client to wait 60 seconds.
Response error_answer(const AuthError& e) {
  nlohmann::json body = {{"code", e.code}, {"message", e.message}};
  if (e.extra.is_object())
    for (auto it = e.extra.begin(); it != e.extra.end(); ++it) body[it.key()] = it.value();
  auto r = answer(e.status, body);
  if (e.status == 429) r.headers.set("Retry-After", "60");
  return r;
}

nlohmann::json json_body(const Request& req) {
  // An empty body reads as {}, so endpoints that take no body accept none; a body that is not a
  // JSON object, such as [1] or malformed text, is a 400 bad_json.
  if (req.body.empty()) return nlohmann::json::object();
  auto j = http::parse_client_json(req.body);
  if (j.is_discarded() || !j.is_object())
    throw AuthError(400, "bad_json", "Could not parse request body as JSON");
  return j;
}

// Missing keys and non-string values both become "", so {"email": 5} reaches the service as an
// empty address and meets its own checks there.
std::string str(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// Limits per network address; loopback peers (this machine) are not limited this way.
void limit_peer(AuthService& auth, AuthService::Rate kind, const Request& req) {
  // Loopback peers return before allow is called, so they never use up the per-address budget.
  if (is_loopback_address(req.remote) || auth.allow(kind, req.remote)) return;
  throw AuthError(429, "over_request_rate_limit",
                  "Too many requests from this address. Please try again later.");
}

RequestInfo info_of(const Request& req) {
  return RequestInfo{req.remote, req.headers.value_or("User-Agent")};
}

std::string redirect_param(const Request& req) {
  auto v = req.param("redirect_to");
  return v ? std::string(*v) : "";
}

// The caller of an endpoint that needs a signed-in user.
http::Caller signed_in(const Request& req, const Secrets& secrets) {
  // A token that fails to parse or verify is 403 bad_jwt with the resolver's reason appended; a
  // valid token without a user id or with a role other than authenticated is 401.
  auto r = http::resolve_caller(req, secrets.jwt_secret, secrets.publishable_key, http::unix_now());
  if (r.error) {
    throw AuthError(403, "bad_jwt",
                    "invalid JWT: unable to parse or verify signature, " + r.error->message);
  }
  if (!r.caller->user_id || r.caller->role != "authenticated")
    throw AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token");
  return *r.caller;
}

// Runs an endpoint, turning its failures into the auth API's error answers.
template <typename F>
Response guarded(const char* what, F&& f) {
  // Only AuthError and db::Error are caught here. Database errors are logged with their SQLSTATE
  // and the endpoint name, while the client sees only a generic message naming the endpoint.
  try {
    return f();
  } catch (const AuthError& e) {
    return error_answer(e);
  } catch (const db::Error& e) {
    log::error(std::string("auth ") + what + ": database error " + e.sqlstate + ": " + e.message);
    // An unavailable database is a 503 with Retry-After 1, so clients retry soon instead of
    // treating it as a hard failure.
    if (e.unavailable()) {
      auto r = error_answer(AuthError(503, "database_unavailable",
                                      "The database is not available right now. Try again in a moment."));
      r.headers.set("Retry-After", "1");
      return r;
    }
    return error_answer(AuthError(500, "unexpected_failure",
                                  std::string("Database error during ") + what));
  }
}

}  // namespace

void register_routes(http::Router& router, Services& services) {
  AuthService& auth = services.auth;
  const Secrets& secrets = services.secrets;
  const Config& config = services.config;

  // A fixed answer; no service state is read.
  router.add("GET", "/auth/v1/health", [](Request&) {
    return answer(200, {{"version", "vemra-local"},
                        {"name", "auth"},
                        {"description", "The local backend's auth service"}});
  });

  router.add("GET", "/auth/v1/settings", [&config](Request&) {
    return answer(200, {{"external", {{"email", true}, {"google", config.google_stand_in}, {"phone", false}}},
                        {"disable_signup", false},
                        {"mailer_autoconfirm", !config.confirm_email},
                        {"phone_autoconfirm", false},
                        {"sms_provider", ""},
                        {"saml_enabled", false}});
  });

  router.add("POST", "/auth/v1/signup", [&auth](Request& req) {
    return guarded("signup", [&] {
      // The peer limit is taken before the body is parsed, so malformed requests still count
      // against it.
      limit_peer(auth, AuthService::Rate::sign_up, req);
      auto b = json_body(req);
      return answer(200, auth.sign_up(str(b, "email"), str(b, "password"),
                                      b.value("data", nlohmann::json::object()),
                                      redirect_param(req), info_of(req)));
    });
  });

  router.add("POST", "/auth/v1/token", [&auth](Request& req) {
    return guarded("token", [&] {
      // The body is parsed before the grant type is checked, so a bad body with an unknown grant
      // is bad_json rather than unsupported_grant_type. Only the password grant is limited per
      // address.
      auto b = json_body(req);
      std::string grant(req.param("grant_type").value_or(""));
      if (grant == "password") {
        limit_peer(auth, AuthService::Rate::sign_in, req);
        return answer(200, auth.password_grant(str(b, "email"), str(b, "password"), info_of(req)));
      }
      if (grant == "refresh_token") return answer(200, auth.refresh_grant(str(b, "refresh_token")));
      throw AuthError(400, "validation_failed", "unsupported_grant_type");
    });
  });

  router.add("POST", "/auth/v1/otp", [&auth](Request& req) {
    return guarded("otp", [&] {
      limit_peer(auth, AuthService::Rate::email, req);
      auto b = json_body(req);
      // Any phone key, even an empty one, is refused before the address is looked at.
      if (b.contains("phone")) throw AuthError(400, "phone_provider_disabled", "Unsupported phone provider");
      // Creating an account stays on unless create_user is exactly false; a missing key, null or
      // "no" all leave it on.
      bool create = !b.contains("create_user") || b["create_user"] != false;
      auth.send_otp(str(b, "email"), b.value("data", nlohmann::json::object()), create,
                    redirect_param(req));
      return answer(200, nlohmann::json::object());
    });
  });

  router.add("POST", "/auth/v1/verify", [&auth](Request& req) {
    return guarded("verify", [&] {
      limit_peer(auth, AuthService::Rate::sign_in, req);
      return answer(200, auth.verify(json_body(req), info_of(req)));
    });
  });

  // E-mail links are opened in a browser, which sends no API key.
  router.add("GET", "/auth/v1/verify", [&auth](Request& req) {
    // Not wrapped in guarded: verify_link turns the AuthErrors it catches into a redirect whose
    // fragment carries the error, so the browser lands on the app's page.
    std::string url = auth.verify_link(std::string(req.param("token").value_or("")),
                                       std::string(req.param("type").value_or("")),
                                       redirect_param(req), info_of(req));
    // 303 makes the browser fetch the target with a plain GET; no-store and no-referrer keep this
    // URL, which holds the token, out of caches and out of the Referer sent to the target.
    auto r = Response::redirect(url, 303);
    r.headers.set("Cache-Control", "no-store");
    r.headers.set("Referrer-Policy", "no-referrer");
    return r;
  }, http::RouteOptions{0, false});

  router.add("POST", "/auth/v1/recover", [&auth](Request& req) {
    return guarded("recover", [&] {
      limit_peer(auth, AuthService::Rate::email, req);
      auto b = json_body(req);
      // Answers {} whether or not the address has an account.
      auth.recover(str(b, "email"), redirect_param(req));
      return answer(200, nlohmann::json::object());
    });
  });

  router.add("POST", "/auth/v1/resend", [&auth](Request& req) {
    return guarded("resend", [&] {
      limit_peer(auth, AuthService::Rate::email, req);
      auto b = json_body(req);
      // Unknown types are a 400 from the service; known types answer {} even when nothing was
      // sent.
      auth.resend(str(b, "type"), str(b, "email"), redirect_param(req));
      return answer(200, nlohmann::json::object());
    });
  });

  router.add("GET", "/auth/v1/user", [&auth, &secrets](Request& req) {
    // signed_in runs inside guarded so its 401 and 403 become JSON answers.
    return guarded("user", [&] { return answer(200, auth.get_user(signed_in(req, secrets))); });
  });

  router.add("PUT", "/auth/v1/user", [&auth, &secrets](Request& req) {
    return guarded("user update", [&] {
      // The caller is resolved before the body is parsed, so a missing token is reported ahead of
      // a bad body.
      auto caller = signed_in(req, secrets);
      return answer(200, auth.update_user(caller, json_body(req), redirect_param(req)));
    });
  });

  router.add("GET", "/auth/v1/reauthenticate", [&auth, &secrets](Request& req) {
    return guarded("reauthenticate", [&] {
      auth.reauthenticate(signed_in(req, secrets));
      return answer(200, nlohmann::json::object());
    });
  });

  router.add("POST", "/auth/v1/logout", [&auth, &secrets](Request& req) {
    return guarded("logout", [&] {
      // Scope defaults to global and is checked before the caller, so an unknown scope is a 400
      // even without a token.
      std::string scope(req.param("scope").value_or("global"));
      if (scope != "global" && scope != "local" && scope != "others")
        throw AuthError(400, "validation_failed", "Unsupported logout scope");
      auth.logout(signed_in(req, secrets), scope);
      // answer builds a JSON body, so on the empty 204 the version header is set by hand.
      auto r = Response::empty(204);
      r.headers.set("X-Supabase-Api-Version", kApiVersion);
      return r;
    });
  });

  register_google_routes(router, services);
}

}  // namespace vemra::auth
