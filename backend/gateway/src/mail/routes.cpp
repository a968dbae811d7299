/*
 * Serves the local mail viewer over Outbox. Image assets and a bare /mail hint page need no key.
 * The message list, the single-message page and the JSON API are registered through keyed, which
 * compares the first path segment with the install's mail key and strips it before the handler
 * runs. Pages are built as strings, every stored value is escaped, and page_headers is applied to
 * each HTML answer.
 */
#include "mail/routes.hpp"

#include <fstream>
#include <sstream>

#include "core/crypto.hpp"
#include "mail/outbox.hpp"

namespace vemra::mail {

namespace {

using http::html_escape;
using http::Request;
using http::Response;

// The pages show only our own markup and run no script; a message's HTML is shown in a
// sandboxed frame.
void page_headers(Response& r) {
  // Only same-origin images and frames, inline style for kStyle and no script at all; form-action
  // 'self' lets the filter form submit here.
  r.headers.set("Content-Security-Policy",
                "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; frame-src 'self'; "
                "base-uri 'none'; form-action 'self'");
  r.headers.set("X-Content-Type-Options", "nosniff");
  r.headers.set("Cache-Control", "no-store");
  // The address holds the outbox's key: it must not travel to the sites messages link to.
  r.headers.set("Referrer-Policy", "no-referrer");
}

const char* kStyle =
    "<style>body{font-family:Helvetica,Arial,sans-serif;margin:0;background:#f4f5f7;color:#1f2937}"
    "header{background:#0f766e;color:#fff;padding:14px 24px;font-size:18px}"
    "main{padding:24px;max-width:960px;margin:0 auto}table{width:100%;border-collapse:collapse;"
    "background:#fff}td,th{padding:8px 12px;border-bottom:1px solid #e5e7eb;text-align:left;"
    "font-size:14px}a{color:#0f766e}iframe{width:100%;height:640px;border:1px solid #e5e7eb;"
    "background:#fff}pre{white-space:pre-wrap;background:#fff;padding:12px}"
    "form{margin-bottom:16px}</style>";

// Only the title is escaped here: callers pass body already escaped.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>" +
         html_escape(title) + "</title>" + kStyle + "</head><body><header>Correo local de Vemra"
         "</header><main>" + body + "</main></body></html>";
}

// A missing or non-numeric limit gives fallback, as does one beyond int. Others are clamped: "0"
// gives 1, "5000" gives 1000, and "12abc" gives 12 since stoi stops at the first non-digit.
int to_limit(const Request& req, int fallback) {
  auto v = req.param("limit");
  if (!v) return fallback;
  try {
    return std::clamp(std::stoi(std::string(*v)), 1, 1000);
  } catch (const std::exception&) {
    return fallback;
  }
}

// "2026-01-31T09:15:02.123+00:00" as "2026-01-31 09:15:02 UTC".
std::string shown_time(const std::string& iso) {
  // Anything shorter than a date and time is shown as is. Otherwise the first 19 characters are
  // kept and the 'T' at index 10 becomes a space.
  if (iso.size() < 19) return iso;
  std::string out = iso.substr(0, 19);
  out[10] = ' ';
  return out + " UTC";
}

std::optional<long long> to_id(const std::string& s) {
  // Empty input, any non-digit or more than 18 digits gives nullopt. 18 digits always fit in a
  // long long, so stoll cannot throw.
  if (s.empty() || s.size() > 18 ||
      !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(s);
}

}  // namespace

void register_routes(http::Router& router, Services& services) {
  Outbox& outbox = services.mail;
  // The key is copied into each lambda, but outbox is captured by reference, so services must
  // outlive the router.
  const std::string key = services.secrets.mail_key;
  // No API key (a browser opens these) and no cross-origin reads: the messages hold sign-in
  // links and codes, which no other site's script may fetch from this machine.
  http::RouteOptions open{0, false, false};

  // The illustrations the messages show: nothing secret, and their addresses stay stable.
  const std::string assets = services.config.assets_dir;
  router.add("GET", "/mail/assets/{file}", [assets](Request& req) {
    const std::string& name = req.path_params[0];
    // Only plain file names of images: nothing can reach outside the folder.
    bool safe = !name.empty() && name.size() < 64 && name.find("..") == std::string::npos &&
                std::all_of(name.begin(), name.end(), [](unsigned char c) {
                  return std::isalnum(c) || c == '_' || c == '-' || c == '.';
                });
    std::string type;
    // Only .png and .svg names get a type. Any other name, an unsafe one or an unset assets folder
    // answers 404.
    if (safe && name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) type = "image/png";
    if (safe && name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0) type = "image/svg+xml";
    if (assets.empty() || type.empty()) return Response::json(404, {{"message", "Not found"}});
    // The whole file is read into memory; a missing or unreadable one is also 404.
    std::ifstream in(assets + "/" + name, std::ios::binary);
    if (!in) return Response::json(404, {{"message", "Not found"}});
    std::stringstream ss;
    ss << in.rdbuf();
    Response r;
    r.headers.set("Content-Type", type);
    r.headers.set("Cache-Control", "public, max-age=3600");
    r.headers.set("X-Content-Type-Options", "nosniff");
    // The sandbox directive stops an SVG opened directly from running script.
    r.headers.set("Content-Security-Policy", "sandbox; default-src 'none'; style-src 'unsafe-inline'");
    r.body = ss.str();
    return r;
  }, open);

  // Everything else needs the install's key as the first segment (/mail/<key>/…).
  auto keyed = [&router, key, open](const char* method, const std::string& rest, auto handler) {
    router.add(method, "/mail/{key}" + rest, [key, handler](Request& req) {
      // Constant-time comparison keeps the answer's timing from showing how much of the key
      // matched.
      if (!crypto::equal_constant_time(req.path_params[0], key)) {
        auto r = Response::html(404, page("Correo local", "<p>Esta dirección no abre el correo "
                                                          "local. Usa la que muestra "
                                                          "<code>scripts/backend status</code>."
                                                          "</p>"));
        page_headers(r);
        return r;
      }
      // With the key removed, a handler's own {id} is path_params[0].
      req.path_params.erase(req.path_params.begin());
      return handler(req);
    }, open);
  };
  // Links in the pages carry the key so navigation stays inside the keyed area.
  const std::string base = "/mail/" + key;

  // The bare address lists nothing and only points to where the keyed one is shown.
  router.add("GET", "/mail", [](Request&) {
    auto r = Response::html(404, page("Correo local", "<p>El correo local se abre en la dirección "
                                                      "que muestra <code>scripts/backend status"
                                                      "</code>.</p>"));
    page_headers(r);
    return r;
  }, open);

  keyed("GET", "", [&outbox, base](Request& req) {
    auto to = req.param("to");
    // The page always shows the newest 200. Only the API honours limit.
    auto list = outbox.list(to ? std::optional<std::string>(std::string(*to)) : std::nullopt, 200);
    std::string body = "<form method=\"get\" action=\"" + base + "\"><input name=\"to\" placeholder=\""
                       "correo@ejemplo.com\" value=\"" +
                       html_escape(to ? std::string(*to) : "") +
                       "\"> <button>Filtrar</button> <a href=\"" + base + "\">Todos</a></form>";
    if (list.empty()) {
      body += "<p>No hay correos.</p>";
    } else {
      body += "<table><tr><th>Fecha</th><th>Para</th><th>Asunto</th></tr>";
      for (const auto& m : list) {
        // The id comes from the table as a number, so it goes into the link unescaped.
        std::string id = std::to_string(m["id"].get<long long>());
        body += "<tr><td>" + html_escape(shown_time(m["created_at"].get<std::string>())) + "</td><td>" +
                html_escape(m["to"].get<std::string>()) + "</td><td><a href=\"" + base + "/" + id +
                "\">" + html_escape(m["subject"].get<std::string>()) + "</a></td></tr>";
      }
      body += "</table>";
    }
    auto r = Response::html(200, page("Correo local", body));
    page_headers(r);
    return r;
  });

  keyed("GET", "/{id}", [&outbox, base](Request& req) {
    auto id = to_id(req.path_params[0]);
    // A malformed id never reaches the database and gets the same 404 as an unknown one.
    auto m = id ? outbox.get(*id) : std::nullopt;
    if (!m) {
      auto r = Response::html(404, page("Correo local", "<p>Ese correo no existe.</p>"));
      page_headers(r);
      return r;
    }
    // The message HTML is escaped once to fit the srcdoc attribute, and the browser decodes it
    // back into markup. The frame's sandbox lacks allow-scripts, so it runs no script. Popups may
    // leave the sandbox, so links opened from the message behave normally.
    std::string body = "<p><a href=\"" + base + "\">← Todos los correos</a></p><table>"
                       "<tr><th>Para</th><td>" + html_escape((*m)["to"].get<std::string>()) +
                       "</td></tr><tr><th>Asunto</th><td>" +
                       html_escape((*m)["subject"].get<std::string>()) +
                       "</td></tr><tr><th>Fecha</th><td>" +
                       html_escape(shown_time((*m)["created_at"].get<std::string>())) + "</td></tr></table>"
                       "<h3>Mensaje</h3><iframe sandbox=\"allow-popups allow-popups-to-escape-"
                       "sandbox allow-top-navigation-by-user-activation\" srcdoc=\"" +
                       // Links of the message open in a tab of their own.
                       html_escape("<base target=\"_blank\">" + (*m)["html"].get<std::string>()) +
                       "\"></iframe><h3>Texto</h3><pre>" +
                       html_escape((*m)["text"].get<std::string>()) + "</pre>";
    // page escapes the subject itself, so it is passed raw.
    auto r = Response::html(200, page((*m)["subject"].get<std::string>(), body));
    page_headers(r);
    return r;
  });

  // With no limit parameter the API returns the newest 100.
  keyed("GET", "/api/messages", [&outbox](Request& req) {
    auto to = req.param("to");
    return Response::json(
        200, outbox.list(to ? std::optional<std::string>(std::string(*to)) : std::nullopt,
                         to_limit(req, 100)));
  });

  keyed("GET", "/api/messages/{id}", [&outbox](Request& req) {
    auto id = to_id(req.path_params[0]);
    auto m = id ? outbox.get(*id) : std::nullopt;
    if (!m) return Response::json(404, {{"message", "Not found"}});
    return Response::json(200, *m);
  });

  // Removes every recipient's messages and answers 204 with no body.
  keyed("DELETE", "/api/messages", [&outbox](Request&) {
    outbox.clear();
    return Response::empty(204);
  });
}

}  // namespace vemra::mail
