/*
 * Wraps each edge-function handler in an authenticated POST route and gives handlers a Call with
 * checked access to the JSON body. The route checks the token, parses the body, runs the handler
 * and answers its JSON result with 200. A Refusal thrown by Call's field readers or by a handler,
 * a database error or any other exception becomes an {"error": ...} answer with a matching status.
 * register_functions_routes mounts the three function groups on the router.
 */
#include "functions/function.hpp"

#include <cctype>

#include "core/crypto.hpp"
#include "core/log.hpp"

namespace vemra::functions {

namespace {

using json = nlohmann::json;

http::Response refusal(int status, const std::string& message) {
  return http::Response::json(status, {{"error", message}});
}

// Trailing blanks go first, so the leading scan runs on the shortened string; a string of only
// blanks ends up empty.
std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

db::Actor Call::actor() const {
  return db::Actor{caller.role, caller.claims_text, request.method, request.path};
}

// Absent and null both count as missing, and so does a string that is empty after trimming:
// required fields refuse with 400, optional ones give nullopt. The length limit is in bytes and
// applies to the trimmed value.
std::optional<std::string> Call::text(const char* key, std::size_t max, bool optional) const {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    if (optional) return std::nullopt;
    throw Refusal(400, std::string("Falta el campo ") + key + ".");
  }
  if (!it->is_string()) throw Refusal(400, std::string("El campo ") + key + " debe ser texto.");
  auto v = trim(it->get<std::string>());
  if (v.empty() && !optional) throw Refusal(400, std::string("Falta el campo ") + key + ".");
  if (v.size() > max) throw Refusal(400, std::string("El campo ") + key + " es demasiado largo.");
  if (v.empty()) return std::nullopt;
  return v;
}

std::optional<std::string> Call::uuid(const char* key, bool optional) const {
  auto v = text(key, 64, optional);
  if (!v) return std::nullopt;
  if (!crypto::is_uuid(*v)) throw Refusal(400, std::string("El campo ") + key + " no es un identificador válido.");
  // Lower-casing comes only after the format check, so the returned identifier is the same
  // whatever case the client sent.
  for (auto& c : *v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

void add_function(http::Router& router, Services& services, const std::string& name,
                  Handler handler) {
  // services is captured by reference, so it must outlive the router; handler and name are copied
  // into the route.
  router.add("POST", "/functions/v1/" + name, [&services, handler, name](http::Request& request) {
    auto who = http::resolve_caller(request, services.secrets.jwt_secret,
                                    services.secrets.publishable_key, http::unix_now());
    // The checks run in order: an unreadable or expired token gives 401, then a session still
    // waiting for its second step gives 403, then anything that is not a signed-in user with an id
    // gives 401.
    if (who.error) return refusal(401, "Tu sesión no es válida o expiró. Vuelve a iniciar sesión.");
    if (who.caller->second_step_pending)
      return refusal(403, "Completa la verificación de dos pasos para continuar.");
    if (who.caller->role != "authenticated" || !who.caller->user_id)
      return refusal(401, "Inicia sesión para continuar.");

    // An empty body is treated as {}, so functions without fields can be called with no body at
    // all.
    json body = request.body.empty() ? json::object() : http::parse_client_json(request.body);
    if (!body.is_object()) return refusal(400, "El cuerpo de la solicitud debe ser un objeto JSON.");

    Call call{request, *who.caller, std::move(body), services};
    try {
      return http::Response::json(200, handler(call));
    } catch (const Refusal& r) {
      return refusal(r.status, r.what());
    } catch (const db::Error& e) {
      // The procedures word their refusals for the person (42501: not allowed; 22023 and
      // integrity errors: the request itself is wrong).
      if (e.sqlstate == "42501") return refusal(403, e.message);
      // SQLSTATE class 23 holds the integrity constraint violations, matched here by prefix.
      if (e.sqlstate == "22023" || e.sqlstate.rfind("23", 0) == 0) return refusal(400, e.message);
      // Only errors not mapped to 400 or 403 are logged; their text stays in the log and the
      // person gets a generic sentence.
      log::error("function " + name + " failed: " + e.sqlstate + " " + e.message);
      if (e.unavailable())
        return refusal(503, "El servicio no está disponible en este momento. Inténtalo de nuevo en un momento.");
      return refusal(500, "No se pudo completar la operación.");
    } catch (const std::exception& e) {
      log::error("function " + name + " failed: " + e.what());
      return refusal(500, "No se pudo completar la operación.");
    }
  });
}

}  // namespace vemra::functions

namespace vemra {

void register_functions_routes(http::Router& router, Services& services) {
  functions::register_storage_functions(router, services);
  functions::register_member_functions(router, services);
  functions::register_preview_functions(router, services);
}

}  // namespace vemra
