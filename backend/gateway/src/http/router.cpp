/*
 * Matches request paths against registered segment patterns and runs each request through one
 * sequence. First a Host check, when require_host was called. Then OPTIONS preflights get a 204.
 * Then the first route whose pattern and method fit is chosen, with GET standing in for HEAD, and
 * the publishable key is checked before the blocking, awaitable or WebSocket handler runs. Routes
 * are searched in the order they were added, so an earlier pattern wins over a later one that also
 * fits. Exceptions from handlers become a JSON 500 and are logged.
 */
#include "http/router.hpp"

#include <exception>
#include <stdexcept>

#include "core/log.hpp"

namespace vemra::http {

namespace {

// Empty segments are skipped, so "/a//b/" and "a/b" both give {"a","b"} and "/" gives none;
// patterns are stored in this form, which match_pattern relies on.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    auto end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    out.emplace_back(path.substr(i, end - i));
    i = end;
  }
  return out;
}

// The "hint" field is left out entirely when no hint is given.
Response error_json(int status, std::string message, std::string hint = {}) {
  nlohmann::json body = {{"message", std::move(message)}};
  if (!hint.empty()) body["hint"] = std::move(hint);
  return Response::json(status, body);
}

}  // namespace

// Walks the path alongside the pattern, skipping runs of slashes before each segment as split_path
// does. Example: {"users","{id}"} against "/users/42/" captures "42", the trailing slash being
// ignored. Captures are written only when the whole path matches.
bool match_pattern(const std::vector<std::string>& segments, std::string_view path,
                   std::vector<std::string>* captures) {
  std::vector<std::string> caps;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& seg = segments[i];
    while (pos < path.size() && path[pos] == '/') ++pos;
    // "*" is special only as the last segment; elsewhere it is compared as a literal. As last it
    // may capture nothing: {"files","*"} against "/files" captures "".
    if (seg == "*" && i + 1 == segments.size()) {
      caps.emplace_back(path.substr(pos));
      if (captures) *captures = std::move(caps);
      return true;
    }
    // The path ran out before the pattern did.
    if (pos >= path.size()) return false;
    auto end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(pos, end - pos);
    // A braced segment captures any non-empty segment text; its name inside the braces is not used
    // here.
    if (seg.size() >= 2 && seg.front() == '{' && seg.back() == '}') {
      caps.emplace_back(part);
    } else if (part != seg) {
      return false;
    }
    pos = end;
  }
  while (pos < path.size() && path[pos] == '/') ++pos;
  // Path segments left over after the pattern mean no match.
  if (pos != path.size()) return false;
  if (captures) *captures = std::move(caps);
  return true;
}

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Extra names are compared whole, port included, and checked before the loopback names. With
// local_port 8080, "localhost:8080" passes, while a bare "localhost" passes only when the port is
// 80.
bool host_allowed(std::string_view host, int local_port, const std::vector<std::string>& extra) {
  std::string h = lower(host);
  if (h.empty()) return false;
  for (const auto& e : extra)
    if (h == lower(e)) return true;
  // Without a known local port only the extra names can pass.
  if (local_port <= 0) return false;
  std::string port = ":" + std::to_string(local_port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (h == name + port) return true;
    if (local_port == 80 && h == name) return true;
  }
  return false;
}

std::string url_authority(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return "";
  auto rest = url.substr(sep + 3);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

void Router::require_host(std::vector<std::string> extra_hosts) {
  host_checked_ = true;
  extra_hosts_ = std::move(extra_hosts);
}

std::optional<Response> Router::check_host(const Request& request) const {
  if (!host_checked_) return std::nullopt;
  if (host_allowed(request.headers.value_or("Host"), request.local_port, extra_hosts_))
    return std::nullopt;
  return error_json(421, "This server does not answer for that host name",
                    "Address it as 127.0.0.1, localhost or [::1] with its port, or add the name "
                    "to --allowed-hosts.");
}

Router::Router(std::function<bool(std::string_view)> api_key_valid, std::size_t default_max_body)
    : api_key_valid_(std::move(api_key_valid)), default_max_body_(default_max_body) {}

void Router::add(std::string method, std::string pattern, Handler handler, RouteOptions options) {
  routes_.push_back(
      Route{std::move(method), split_path(pattern), std::move(handler), {}, {}, options});
}

void Router::add_async(std::string method, std::string pattern, AsyncHandler handler,
                       RouteOptions options) {
  routes_.push_back(
      Route{std::move(method), split_path(pattern), {}, std::move(handler), {}, options});
}

void Router::add_websocket(std::string pattern, WebSocketFactory factory, RouteOptions options) {
  routes_.push_back(Route{"GET", split_path(pattern), {}, {}, std::move(factory), options});
}

// The first route whose pattern matches and whose method is "*" or equal wins. A HEAD request with
// no matching HEAD route falls back to the first matching GET route, with that route's captures.
// path_known is true when any route matched the path regardless of method, which lets dispatch
// tell 405 from 404.
const Router::Route* Router::find(std::string_view method, std::string_view path,
                                  std::vector<std::string>* captures, bool* path_known) const {
  if (path_known) *path_known = false;
  const Route* head_fallback = nullptr;
  std::vector<std::string> head_caps;
  for (const auto& r : routes_) {
    std::vector<std::string> caps;
    if (!match_pattern(r.segments, path, &caps)) continue;
    if (path_known) *path_known = true;
    if (r.method == "*" || r.method == method) {
      if (captures) *captures = std::move(caps);
      return &r;
    }
    if (method == "HEAD" && r.method == "GET" && !head_fallback) {
      head_fallback = &r;
      head_caps = std::move(caps);
    }
  }
  if (head_fallback && captures) *captures = std::move(head_caps);
  return head_fallback;
}

std::size_t Router::body_limit(std::string_view method, std::string_view path) const {
  const Route* r = find(method, path, nullptr, nullptr);
  // A max_body of 0 means the router's default limit.
  if (r && r->options.max_body) return r->options.max_body;
  return default_max_body_;
}

Router::RouteInfo Router::route_info(std::string_view method, std::string_view path) const {
  RouteInfo info;
  const Route* r = find(method, path, nullptr, nullptr);
  info.body_limit = r && r->options.max_body ? r->options.max_body : default_max_body_;
  if (r && !r->websocket) {
    // OPTIONS is answered inside dispatch without any handler, so it is never sent to the async
    // path or spooled to a file.
    info.async = static_cast<bool>(r->async) && method != "OPTIONS";
    if (!r->options.spool_dir.empty() && method != "OPTIONS") info.spool_dir = &r->options.spool_dir;
  }
  return info;
}

bool Router::is_websocket(std::string_view path) const {
  const Route* r = find("GET", path, nullptr, nullptr);
  return r && r->websocket;
}

void Router::add_cors(const Request& request, Response& response) {
  response.headers.set("Access-Control-Allow-Origin", "*");
  response.headers.set("Access-Control-Expose-Headers",
                       "Content-Range, Range-Unit, Location, Preference-Applied, "
                       "Content-Profile, X-Supabase-Api-Version");
  if (request.method == "OPTIONS") {
    response.headers.set("Access-Control-Allow-Methods",
                         "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    // Every header the client libraries send (x-client-info, x-retry-count, prefer, range,
    // the profile headers, the API version…) is allowed: answer what the browser asks for.
    auto asked = request.headers.get("Access-Control-Request-Headers");
    // The preflight's own Access-Control-Request-Headers value is echoed back; the fixed list is
    // used only when the browser asks for none.
    response.headers.set("Access-Control-Allow-Headers",
                         asked && !asked->empty()
                             ? std::string(*asked)
                             : "authorization, x-client-info, apikey, content-type, prefer, range");
    response.headers.set("Access-Control-Max-Age", "86400");
  }
}

std::optional<Response> Router::check_api_key(const Request& request) const {
  auto key = request.headers.get("apikey");
  std::optional<std::string_view> from_query;
  // The query parameter is consulted only when the header is absent; a present but invalid header
  // is not retried with it.
  if (!key) from_query = request.param("apikey");
  if (!key && !from_query) {
    return error_json(401, "No API key found in request",
                      "No `apikey` request header or url param was found.");
  }
  if (!api_key_valid_(key ? *key : *from_query)) {
    return error_json(401, "Invalid API key", "Double check your publishable API key.");
  }
  return std::nullopt;
}

const Router::Route* Router::dispatch(Request& request, Response& response,
                                      bool& cross_origin) const {
  // Starts true so that 404, 405 and key refusals carry CORS headers; only a Host refusal clears
  // it.
  cross_origin = true;
  if (auto refusal = check_host(request)) {
    response = std::move(*refusal);
    cross_origin = false;
    return nullptr;
  }
  if (request.method == "OPTIONS") {
    response.status = 204;
    // A preflight loses CORS if any route matching the path opts out, even a route registered for
    // another method.
    for (const auto& r : routes_)
      if (!r.options.cross_origin && match_pattern(r.segments, request.path, nullptr))
        cross_origin = false;
    return nullptr;
  }
  bool path_known = false;
  const Route* route = find(request.method, request.path, &request.path_params, &path_known);
  if (!route || route->websocket) {
    // A WebSocket route reached by a plain request is non-null, so it gets 405 rather than 404.
    response = route || path_known ? error_json(405, "Method not allowed")
                                   : error_json(404, "Not found: " + request.path);
    return nullptr;
  }
  if (auto refusal = route->options.needs_api_key ? check_api_key(request) : std::nullopt) {
    response = std::move(*refusal);
    return nullptr;
  }
  cross_origin = route->options.cross_origin;
  return route;
}

Response Router::handle(Request& request) const {
  Response response;
  bool cross_origin = true;
  if (const Route* route = dispatch(request, response, cross_origin)) {
    try {
      // The server must check route_info().async first; an async route reaching this point becomes
      // a 500 through the catch below.
      if (route->async) throw std::logic_error("an asynchronous route was called to block");
      response = route->handler(request);
    } catch (const std::exception& e) {
      log::error(request.method + " " + request.path + " failed: " + e.what());
      response = error_json(500, "Internal server error");
    }
  }
  if (cross_origin) add_cors(request, response);
  return response;
}

boost::asio::awaitable<Response> Router::handle_async(Request& request) const {
  Response response;
  bool cross_origin = true;
  if (const Route* route = dispatch(request, response, cross_origin)) {
    try {
      // Plain handlers also run here, inline, on the thread that resumes this coroutine.
      if (route->async) response = co_await route->async(request);
      else response = route->handler(request);
    } catch (const std::exception& e) {
      log::error(request.method + " " + request.path + " failed: " + e.what());
      response = error_json(500, "Internal server error");
    }
  }
  if (cross_origin) add_cors(request, response);
  co_return response;
}

WebSocketAccept Router::upgrade(Request& request, std::shared_ptr<WebSocket> socket) const {
  const Route* route = find("GET", request.path, &request.path_params, nullptr);
  WebSocketAccept accept;
  // A Host refusal returns at once, so unlike the other refusals below it gets no CORS headers.
  if (auto refusal = check_host(request)) {
    accept.refusal = std::move(*refusal);
    return accept;
  } else if (!route || !route->websocket) {
    accept.refusal = error_json(404, "Not found: " + request.path);
  } else if (auto refusal = route->options.needs_api_key ? check_api_key(request) : std::nullopt) {
    accept.refusal = std::move(*refusal);
  } else {
    try {
      // The factory may itself refuse by returning a null handler with its own refusal.
      accept = route->websocket(request, std::move(socket));
    } catch (const std::exception& e) {
      log::error("websocket " + request.path + " failed: " + e.what());
      // Clearing the handler makes the server answer with the 500 instead of completing the
      // handshake.
      accept.handler.reset();
      accept.refusal = error_json(500, "Internal server error");
    }
  }
  // Only refusals get CORS headers; an accepted upgrade's handshake is written by the server, not
  // from this Response.
  if (!accept.handler) add_cors(request, accept.refusal);
  return accept;
}

}  // namespace vemra::http
