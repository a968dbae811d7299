// The HTTP/1.1 and WebSocket server (Boost.Beast). Connections are read and written on a few
// I/O threads; every request is then handled on a separate worker pool, since handlers block
// on the database. Keep-alive, header and body limits, and timeouts are handled here.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "http/router.hpp"

namespace vemra::http {

class Server {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    int port = 0;  // 0: any free port (see port())
    int io_threads = 1;
    int workers = 2;
    // Beyond this many open connections, new ones are answered 503 and closed at once.
    int max_connections = 4096;
    // A request header must arrive whole within this time once its first byte has (a fresh
    // connection: from the connect); a body within body_timeout of its header. A kept-alive
    // connection may wait idle_timeout for its next request.
    std::chrono::milliseconds header_timeout{10000};
    std::chrono::milliseconds body_timeout{60000};
    std::chrono::milliseconds idle_timeout{120000};
  };

  Server(const Router& router, Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving on background threads; throws when the address is taken.
  void start();
  int port() const;
  // Blocks until SIGINT or SIGTERM arrives.
  void wait_for_signal();
  // Stops accepting, waits up to `grace` for the requests being handled to be answered, then
  // ends every connection.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

  struct Impl;  // defined in server.cpp (keeps Beast out of this header)

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemra::http
