// /realtime/v1/websocket: wires the hub, the capture thread and the sessions onto the router.
#include <memory>

#include "app.hpp"
#include "core/log.hpp"
#include "core/secrets.hpp"
#include "http/caller.hpp"
#include "realtime/capture.hpp"
#include "realtime/hub.hpp"
#include "realtime/session.hpp"

namespace vemra {

namespace {

// Row-rule checks in flight at once when many subscribers follow one change.
constexpr std::size_t kParallelChecks = 2;

// The hub's default limits, except that parallel_checks uses the same count that is passed to
// Capture.
realtime::Hub::Limits limits() {
  realtime::Hub::Limits l;
  l.parallel_checks = kParallelChecks;
  return l;
}

// Lives as long as the process: the capture thread stops when it is destroyed at exit.
struct Realtime {
  realtime::Capture capture;
  // Members are built in declaration order, so capture exists before hub takes it as its
  // Visibility.
  realtime::Hub hub;
  realtime::PgFeed feed;

  Realtime(const Config& config, db::Pool& pool)
      : capture(config.db,
                config.db_password_file.empty() ? std::string()
                                                : read_secret_file(config.db_password_file),
                kParallelChecks),
        hub(capture, limits()), feed(pool) {
    // Started only once the hub it delivers to is fully built.
    capture.start(hub);
  }
  ~Realtime() { capture.stop(); }
};

}  // namespace

void register_realtime_routes(http::Router& router, Services& services) {
  static std::unique_ptr<Realtime> rt;
  // Handlers reach the hub through this static, so the websocket lambda needs no capture of it; a
  // second call would replace and destroy the previous instance.
  rt = std::make_unique<Realtime>(services.config, services.db);
  const Secrets& secrets = services.secrets;

  // secrets is held by reference, so services.secrets must outlive every session that checks a
  // token.
  realtime::TokenChecker check = [&secrets](const std::optional<std::string>& token) {
    realtime::TokenCheck out;
    auto r = http::resolve_token(token, secrets.jwt_secret, secrets.publishable_key,
                                 http::unix_now());
    if (r.error) {
      out.error = r.error->message;
    } else if (r.caller->second_step_pending) {
      out.error = "this session still needs the e-mail code of its second sign-in step";
    } else {
      out.identity = realtime::Identity::from_claims(r.caller->role, r.caller->claims);
    }
    return out;
  };

  router.add_websocket(
      "/realtime/v1/websocket",
      [check](const http::Request& request, std::shared_ptr<http::WebSocket> socket) {
        http::WebSocketAccept accept;
        auto vsn = request.param("vsn");
        // A missing vsn is accepted; any other version is refused with 400 before the socket is
        // handed to a session.
        if (vsn && *vsn != "2.0.0") {
          accept.refusal = http::Response::json(
              400, {{"message", "unsupported protocol version " + std::string(*vsn) +
                                    "; this server speaks 2.0.0"}});
          return accept;
        }
        std::optional<std::string> token;
        // The apikey query parameter wins over the apikey header; with neither, the session gets
        // no token.
        if (auto key = request.param("apikey")) token = std::string(*key);
        else if (auto h = request.headers.get("apikey")) token = std::string(*h);
        accept.handler = std::make_shared<realtime::Session>(rt->hub, rt->feed, check,
                                                             std::move(socket), token);
        return accept;
      });
  log::info("realtime: /realtime/v1/websocket ready");
}

}  // namespace vemra
