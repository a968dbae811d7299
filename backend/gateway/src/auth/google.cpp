// The Google sign-in stand-in. The real provider needs the internet, so /authorize shows a
// local page where the person picks an account this browser used before or types one; the
// form then signs that account in and sends the browser to the return address with the
// session in the fragment, as the real flow ends.
//
// Nobody proves who they are on that page, so it is off unless the gateway is started with
// --google-stand-in on, and even then it only signs into accounts it created itself (see
// AuthService::google_sign_in). Each page carries a nonce issued for that one request, kept
// here and in a same-site cookie, and spent by the first post: a form posted from elsewhere, or
// twice, is refused. The tokens only ever go to allowed return addresses.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "auth/routes.hpp"
#include "auth/service.hpp"
#include "core/crypto.hpp"
#include "core/log.hpp"

namespace vemra::auth {

namespace {

using http::html_escape;
using http::Request;
using http::Response;

constexpr const char* kNonceCookie = "vemra_google_nonce";
constexpr const char* kAccountsCookie = "vemra_google_accounts";

// Nonces of pages shown and not yet posted: nonce → the return address it was issued for.
class Nonces {
 public:
  std::string issue(const std::string& redirect_to) {
    auto now = Clock::now();
    std::string nonce = crypto::random_token(24);
    std::lock_guard lock(mutex_);
    std::erase_if(live_, [now](const auto& e) { return e.second.until < now; });
    // A page left open longer than this, or one of too many, just asks to start again.
    if (live_.size() >= kMax) live_.erase(live_.begin());
    live_[nonce] = Entry{redirect_to, now + kLifetime};
    return nonce;
  }
  // The return address of a live nonce, which is spent by asking.
  std::optional<std::string> spend(const std::string& nonce) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(nonce);
    if (it == live_.end()) return std::nullopt;
    Entry e = std::move(it->second);
    live_.erase(it);
    if (e.until < Clock::now()) return std::nullopt;
    return e.redirect_to;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMax = 1000;
  static constexpr auto kLifetime = std::chrono::minutes(15);
  struct Entry {
    std::string redirect_to;
    Clock::time_point until;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> live_;
};

std::string cookie(const Request& req, const std::string& name) {
  std::string all = req.headers.value_or("Cookie");
  std::size_t pos = 0;
  while (pos < all.size()) {
    auto end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(pos, end - pos);
    item.erase(0, item.find_first_not_of(' '));
    auto eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == name) return item.substr(eq + 1);
    pos = end + 1;
  }
  return "";
}

// Accounts this browser signed in with before: [{email, name}], newest first.
nlohmann::json remembered(const Request& req) {
  auto raw = crypto::base64url_decode(cookie(req, kAccountsCookie));
  if (!raw) return nlohmann::json::array();
  auto j = nlohmann::json::parse(*raw, nullptr, false);
  if (!j.is_array()) return nlohmann::json::array();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : j)
    if (a.is_object() && a.contains("email") && a["email"].is_string()) out.push_back(a);
  return out;
}

const char* kStyle =
    "<style>body{font-family:Helvetica,Arial,sans-serif;background:#f1f3f4;margin:0;color:#202124}"
    ".card{max-width:420px;margin:48px auto;background:#fff;border-radius:8px;padding:32px;"
    "box-shadow:0 1px 3px rgba(0,0,0,.2)}h1{font-size:22px;font-weight:normal;margin:0 0 8px}"
    "p{margin:0 0 20px;color:#5f6368}.account{display:block;width:100%;text-align:left;"
    "background:#fff;border:1px solid #dadce0;border-radius:4px;padding:12px;margin-bottom:8px;"
    "cursor:pointer;font-size:14px}.account small{display:block;color:#5f6368}"
    "label{display:block;font-size:13px;margin:12px 0 4px}input[type=email],input[type=text]"
    "{width:100%;box-sizing:border-box;padding:10px;border:1px solid #dadce0;border-radius:4px}"
    "button.go{margin-top:16px;background:#1a73e8;color:#fff;border:0;border-radius:4px;"
    "padding:10px 20px;font-size:14px;cursor:pointer}.note{font-size:12px;margin-top:20px}</style>";

std::string page(const std::string& body) {
  return "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width\"><title>Inicia sesión con Google</title>" +
         std::string(kStyle) + "</head><body><div class=\"card\">" + body + "</div></body></html>";
}

Response page_response(int status, const std::string& body) {
  auto r = Response::html(status, page(body));
  r.headers.set("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; "
                "base-uri 'none'; "
                "frame-ancestors 'none'");
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("Referrer-Policy", "no-referrer");
  return r;
}

std::string hidden(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + html_escape(value) + "\">";
}

}  // namespace

void register_google_routes(http::Router& router, Services& services) {
  AuthService& auth = services.auth;
  const bool enabled = services.config.google_stand_in;
  // Opened by a browser without headers; no other site's script may read the page's nonce.
  http::RouteOptions browser{0, false, false};
  auto nonces = std::make_shared<Nonces>();

  router.add("GET", "/auth/v1/authorize", [enabled, nonces](Request& req) {
    std::string provider(req.param("provider").value_or(""));
    if (provider != "google") {
      auto r = Response::json(400, {{"code", "validation_failed"},
                                    {"message", "Unsupported provider: provider is not enabled"}});
      r.headers.set("X-Supabase-Api-Version", "2024-01-01");
      return r;
    }
    if (!enabled) {
      return page_response(400, "<h1>Google no está disponible</h1><p>Este servidor local no tiene "
                                "activado el inicio de sesión con Google. Entra con tu correo y "
                                "contraseña o con un enlace mágico.</p><p class=\"note\">Para "
                                "activarlo, arranca el servidor con la opción "
                                "<code>--google-stand-in on</code>.</p>");
    }
    std::string redirect(req.param("redirect_to").value_or(""));
    std::string nonce = nonces->issue(redirect);
    std::string form_head = "<form method=\"post\" action=\"/auth/v1/authorize/google\">" +
                            hidden("nonce", nonce);
    std::string body =
        "<h1>Inicia sesión con Google</h1><p>Elige una cuenta para continuar en Vemra.</p>";
    for (const auto& a : remembered(req)) {
      std::string email = a["email"];
      std::string name = a.value("name", "");
      body += form_head + hidden("email", email) + hidden("name", name) +
              "<button class=\"account\" type=\"submit\">" +
              html_escape(name.empty() ? email : name) + "<small>" + html_escape(email) +
              "</small></button></form>";
    }
    body += form_head +
            "<label for=\"email\">Correo electrónico</label><input id=\"email\" type=\"email\" "
            "name=\"email\" required autocomplete=\"email\"><label for=\"name\">Nombre</label>"
            "<input id=\"name\" type=\"text\" name=\"name\" autocomplete=\"name\">"
            "<button class=\"go\" type=\"submit\">Continuar</button></form>"
            "<p class=\"note\">Cuenta simulada del entorno local: no se contacta con Google.</p>";
    auto r = page_response(200, body);
    r.headers.add("Set-Cookie", std::string(kNonceCookie) + "=" + nonce +
                                    "; Path=/auth/v1; HttpOnly; SameSite=Strict");
    return r;
  }, browser);

  router.add("POST", "/auth/v1/authorize/google", [&auth, enabled, nonces](Request& req) {
    if (!enabled) return page_response(404, "<h1>Google no está disponible</h1>");
    auto form = http::parse_query(req.body);
    auto field = [&](const char* k) {
      for (auto& [key, v] : form)
        if (key == k) return v;
      return std::string();
    };
    std::string nonce = field("nonce");
    std::string expected = cookie(req, kNonceCookie);
    std::optional<std::string> redirect_to;
    if (!expected.empty() && crypto::equal_constant_time(expected, nonce))
      redirect_to = nonces->spend(nonce);
    if (!redirect_to) {
      return page_response(403, "<h1>La página caducó</h1><p>Vuelve a la aplicación e inicia "
                                "sesión con Google de nuevo.</p>");
    }
    try {
      std::string email = field("email");
      std::string name = field("name");
      std::string url = auth.google_sign_in(email, name, *redirect_to,
                                            RequestInfo{req.remote, req.headers.value_or("User-Agent")});
      // Remember the account in this browser for the next visit (at most five).
      nlohmann::json accounts = remembered(req);
      std::string normalized = email;
      std::transform(normalized.begin(), normalized.end(), normalized.begin(), ::tolower);
      accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                    [&](const nlohmann::json& a) { return a["email"] == normalized; }),
                     accounts.end());
      accounts.insert(accounts.begin(), {{"email", normalized}, {"name", name}});
      while (accounts.size() > 5) accounts.erase(accounts.end() - 1);
      auto r = Response::redirect(url, 303);
      r.headers.set("Cache-Control", "no-store");
      r.headers.set("Referrer-Policy", "no-referrer");
      r.headers.add("Set-Cookie", std::string(kAccountsCookie) + "=" +
                                      crypto::base64url_encode(accounts.dump()) +
                                      "; Path=/auth/v1; HttpOnly; SameSite=Lax; Max-Age=31536000");
      r.headers.add("Set-Cookie", std::string(kNonceCookie) + "=; Path=/auth/v1; Max-Age=0");
      return r;
    } catch (const AuthError& e) {
      return page_response(e.status, "<h1>No se pudo iniciar sesión</h1><p>" +
                                         html_escape(e.message) + "</p>");
    } catch (const db::Error& e) {
      log::error("google sign-in: " + e.message);
      return page_response(500, "<h1>No se pudo iniciar sesión</h1>");
    }
  }, browser);
}

}  // namespace vemra::auth
