/*
 * Turns database errors and the gateway's own ApiErrors into JSON error responses with code,
 * message, details and hint, where status_for maps a SQLSTATE to the HTTP status for every
 * database error that is not an outage.
 */
#include "rest/errors.hpp"

namespace vemra::rest {

namespace {
// Empty strings become JSON null rather than an empty string.
nlohmann::json or_null(const std::string& s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}
}  // namespace

int status_for(const std::string& s, bool authenticated) {
  auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
  // Exact codes are tested before class prefixes, so 53400 gives 500 although class 53 gives 503,
  // and 54000 gives 400 although class 54 gives 500.
  if (s == "42501") return authenticated ? 403 : 401;
  if (s == "23503" || s == "23505") return 409;
  if (s == "25006") return 405;
  if (s == "P0001") return 400;
  if (s == "42883" || s == "42P01") return 404;
  if (s == "53400") return 500;
  // A limit reached by what the request asked for (such as the gateway's result limit).
  if (s == "54000") return 400;
  if (starts("08") || starts("53")) return 503;
  if (starts("0L") || starts("0P") || starts("28")) return 403;
  if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") ||
      starts("3B") || starts("40") || starts("54") || starts("55") || starts("57") ||
      starts("58") || starts("F0") || starts("HV") || starts("P0") || starts("XX") ||
      s == "42P17")
    return 500;
  // Any other code, such as the rest of class 42 or class 22 and 23 besides the listed ones,
  // answers 400.
  return 400;
}

http::Response error_response(const db::Error& e, bool authenticated) {
  // An unavailable database answers 503 with a fixed message and Retry-After of one second; the
  // driver's own message moves to details.
  if (e.unavailable()) {
    auto r = http::Response::json(503, {{"code", e.sqlstate},
                                        {"message", "The database is not available right now"},
                                        {"details", e.message},
                                        {"hint", "Try again in a moment."}});
    r.headers.set("Retry-After", "1");
    return r;
  }
  nlohmann::json body = {{"code", e.sqlstate},
                         {"message", e.message},
                         {"details", or_null(e.detail)},
                         {"hint", or_null(e.hint)}};
  return http::Response::json(status_for(e.sqlstate, authenticated), body);
}

http::Response error_response(const ApiError& e) {
  nlohmann::json body = {{"code", e.code},
                         {"message", e.message},
                         {"details", e.details_json.empty() ? or_null(e.details)
                                                            : nlohmann::json::parse(e.details_json)},
                         {"hint", or_null(e.hint)}};
  return http::Response::json(e.status, body);
}

}  // namespace vemra::rest
