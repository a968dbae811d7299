// libFuzzer target for the HTTP and WebSocket framing: any bytes sent to the server, before or
// after a WebSocket handshake, must end in an answer or a closed connection, never in a crash,
// a hang or undefined behaviour; JSON from clients and realtime messages are parsed too.
//   (configure as for vemra-gateway-fuzz-query, see fuzz_query.cpp)
//   cmake --build build-fuzz --target vemra-gateway-fuzz-http
//   build-fuzz/backend/gateway/vemra-gateway-fuzz-http -max_total_time=300
// The first byte picks the mode: even, the rest is sent as it is; odd, it is sent as WebSocket
// frames after an accepted handshake.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/server.hpp"
#include "realtime/protocol.hpp"

using namespace vemra;

namespace {

class Echo : public http::WebSocketHandler {
 public:
  explicit Echo(std::shared_ptr<http::WebSocket> ws) : ws_(std::move(ws)) {}
  void on_message(std::string text) override { ws_->send(text); }
  void on_close() override {}

 private:
  std::shared_ptr<http::WebSocket> ws_;
};

struct Target {
  http::Router router{[](std::string_view k) { return k == "k"; }, 4096};
  std::unique_ptr<http::Server> server;
  std::string spool = [] {
    char dir[] = "/tmp/vemra-fuzz-spool-XXXXXX";
    return std::string(::mkdtemp(dir));
  }();

  Target() {
    router.add("POST", "/echo", [](http::Request& r) {
      return http::Response::json(200, {{"body", http::parse_client_json(r.body).is_discarded()}});
    }, http::RouteOptions{0, false});
    router.add("PUT", "/upload", [](http::Request& r) {
      return http::Response::json(200, {{"size", r.body_file_size}});
    }, http::RouteOptions{1u << 16, false, true, spool});
    router.add_websocket("/ws", [](const http::Request&, std::shared_ptr<http::WebSocket> ws) {
      http::WebSocketAccept a;
      a.handler = std::make_shared<Echo>(ws);
      return a;
    }, http::RouteOptions{0, false});
    http::Server::Options o{"127.0.0.1", 0, 1, 2};
    o.header_timeout = o.body_timeout = std::chrono::milliseconds(200);
    o.idle_timeout = std::chrono::milliseconds(200);
    server = std::make_unique<http::Server>(router, o);
    server->start();
  }
};

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Reads until the server closes (or the read timeout, for a connection left waiting).
void drain(int fd) {
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)http::parse_client_json(input);
  (void)realtime::parse_message(input);

  int fd = connect_to(target.server->port());
  if (fd < 0) return 0;
  if (data[0] % 2 == 1) {
    std::string hello =
        "GET /ws HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  }
  ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  drain(fd);
  ::close(fd);
  return 0;
}
