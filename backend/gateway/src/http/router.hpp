// Route table of the gateway. Each feature folder registers its routes on one Router at start;
// the router adds what every route shares: CORS (preflight and response headers), the
// publishable-key check, body limits, and a JSON answer for unknown paths and failures.
//
// Patterns are paths whose segments are literals, `{name}` (one segment, captured in order
// into Request::path_params) or a final `*` (the rest of the path, captured as one string).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "http/message.hpp"

namespace vemra::http {

using Handler = std::function<Response(Request&)>;
// A handler that never blocks its thread: it awaits the database (db/async.hpp) instead, and
// runs on the I/O thread that read the request. The Request stays alive until it completes.
using AsyncHandler = std::function<boost::asio::awaitable<Response>(Request&)>;

struct RouteOptions {
  std::size_t max_body = 0;    // 0: the router's default limit
  bool needs_api_key = true;   // false only for pages a browser opens (e-mail links, mail)
  // Whether other origins' scripts may read the answers. Off for what must stay on this
  // machine's own pages (the mail outbox holds sign-in links and codes).
  bool cross_origin = true;
  // When set, the body is not kept in memory but written, as it arrives, to a new file in this
  // folder (Request::body_file); the file is removed once the answer is written, so a handler
  // that keeps it links or renames it elsewhere. For large uploads.
  std::string spool_dir = {};
};

// A WebSocket connection as a route handler sees it. Implemented by the server; safe to call
// from any thread. Messages are queued and sent in order.
class WebSocket {
 public:
  virtual ~WebSocket() = default;
  virtual void send(std::string text) = 0;
  virtual void close(int code = 1000, std::string reason = {}) = 0;
};

// What a WebSocket route supplies per connection. Calls arrive one at a time, in order, on a
// worker thread (so a handler may use the database); on_close comes last, exactly once.
class WebSocketHandler {
 public:
  virtual ~WebSocketHandler() = default;
  virtual void on_message(std::string text) = 0;
  virtual void on_close() {}
};

struct WebSocketAccept {
  std::shared_ptr<WebSocketHandler> handler;  // null: refuse the upgrade with `refusal`
  Response refusal;
};
using WebSocketFactory =
    std::function<WebSocketAccept(const Request&, std::shared_ptr<WebSocket>)>;

class Router {
 public:
  // `api_key_valid` decides whether a presented publishable key is the right one.
  Router(std::function<bool(std::string_view)> api_key_valid, std::size_t default_max_body);

  void add(std::string method, std::string pattern, Handler handler, RouteOptions options = {});
  void add_async(std::string method, std::string pattern, AsyncHandler handler,
                 RouteOptions options = {});
  void add_websocket(std::string pattern, WebSocketFactory factory, RouteOptions options = {});

  // Used by the server.
  std::size_t body_limit(std::string_view method, std::string_view path) const;
  bool is_websocket(std::string_view path) const;
  // What the server needs to know of a request's route once it has read the header.
  struct RouteInfo {
    std::size_t body_limit = 0;
    bool async = false;                  // handle_async() on the I/O thread, never blocking
    const std::string* spool_dir = nullptr;  // the body goes to a file there
  };
  RouteInfo route_info(std::string_view method, std::string_view path) const;
  Response handle(Request& request) const;  // blocks: on a worker thread
  boost::asio::awaitable<Response> handle_async(Request& request) const;
  WebSocketAccept upgrade(Request& request, std::shared_ptr<WebSocket> socket) const;

  // Adds the CORS headers every answer carries.
  static void add_cors(const Request& request, Response& response);

  // From now on every request must name this server in its Host header (host_allowed with
  // these extra hosts); others are answered 421 before any route sees them.
  void require_host(std::vector<std::string> extra_hosts);

 private:
  struct Route {
    std::string method;  // "*" for any
    std::vector<std::string> segments;
    Handler handler;
    AsyncHandler async;
    WebSocketFactory websocket;
    RouteOptions options;
  };
  const Route* find(std::string_view method, std::string_view path,
                    std::vector<std::string>* captures, bool* path_known) const;
  std::optional<Response> check_api_key(const Request& request) const;
  std::optional<Response> check_host(const Request& request) const;
  // Everything before the handler: the route to call, or null with `response` already set.
  const Route* dispatch(Request& request, Response& response, bool& cross_origin) const;

  std::vector<Route> routes_;
  std::function<bool(std::string_view)> api_key_valid_;
  std::size_t default_max_body_;
  bool host_checked_ = false;
  std::vector<std::string> extra_hosts_;
};

// Whether a Host header names this server: 127.0.0.1, localhost or [::1] with the port the
// request reached (no port for 80), or one of `extra` (host[:port]), compared without case. A
// page that reaches loopback through a DNS name of its own sends that name and is refused.
bool host_allowed(std::string_view host, int local_port, const std::vector<std::string>& extra);

// The host[:port] part of an absolute URL ("" when it has none).
std::string url_authority(std::string_view url);

bool match_pattern(const std::vector<std::string>& segments, std::string_view path,
                   std::vector<std::string>* captures);

}  // namespace vemra::http
