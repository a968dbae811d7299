// The only translation unit that includes Boost.Beast.
#include "http/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log.hpp"

namespace vemra::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr auto kIoTimeout = std::chrono::seconds(60);
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kMaxQueuedBytes = 16u << 20;

using BeastRequest = bhttp::request<bhttp::string_body>;

Request to_request(const BeastRequest& in, const std::string& remote) {
  Request r;
  r.method = std::string(in.method_string());
  for (auto& c : r.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r.target = std::string(in.target());
  auto q = r.target.find('?');
  std::string raw_path = r.target.substr(0, q);
  r.path = decode_component(raw_path, false).value_or(raw_path);
  if (q != std::string::npos) {
    r.query = r.target.substr(q + 1);
    r.params = parse_query(r.query);
  }
  for (auto& f : in) r.headers.add(std::string(f.name_string()), std::string(f.value()));
  r.body = in.body();
  r.remote = remote;
  return r;
}

bhttp::response<bhttp::string_body> to_beast(const Response& in, unsigned version,
                                              bool keep_alive, bool head) {
  bhttp::response<bhttp::string_body> out;
  out.version(version);
  out.result(static_cast<unsigned>(in.status));
  for (auto& [k, v] : in.headers.entries()) out.insert(k, v);
  out.keep_alive(keep_alive);
  if (head) {
    out.content_length(in.body.size());
  } else {
    out.body() = in.body;
    out.prepare_payload();
  }
  return out;
}

Response plain_error(int status, const std::string& message) {
  return Response::json(status, nlohmann::json{{"message", message}});
}

}  // namespace

struct Server::Impl {
  const Router& router;
  Options options;
  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
  tcp::acceptor acceptor;
  net::thread_pool workers;
  std::vector<std::thread> threads;
  int bound_port = 0;
  bool started = false;

  Impl(const Router& r, Options o)
      : router(r), options(std::move(o)), acceptor(ioc),
        workers(static_cast<std::size_t>(std::max(1, options.workers))) {}

  void accept();
};

namespace {

class WsSession : public WebSocket, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Server::Impl& server)
      : ws_(std::move(socket)), server_(server), calls_(net::make_strand(server.workers)) {}

  void run(BeastRequest request, std::string remote) {
    auto self = shared_from_this();
    auto req = std::make_shared<BeastRequest>(std::move(request));
    net::post(calls_, [self, req, remote] {
      Request r = to_request(*req, remote);
      auto accept = self->server_.router.upgrade(r, self);
      net::dispatch(self->ws_.get_executor(), [self, req, accept = std::move(accept)]() mutable {
        self->begin(std::move(*req), std::move(accept));
      });
    });
  }

  void send(std::string text) override {
    auto self = shared_from_this();
    net::post(ws_.get_executor(), [self, text = std::move(text)]() mutable {
      if (self->closed_) return;
      // A peer that stops reading must not make us hold its messages without bound: past
      // the limit the connection is dropped (its client reconnects and starts fresh).
      if (self->queued_bytes_ + text.size() > kMaxQueuedBytes) {
        log::warn("websocket peer is not reading; dropping the connection");
        beast::get_lowest_layer(self->ws_).close();
        self->finish();
        return;
      }
      self->queued_bytes_ += text.size();
      self->queue_.push_back(std::move(text));
      if (self->accepted_ && self->queue_.size() == 1) self->write_next();
    });
  }

  void close(int code, std::string reason) override {
    auto self = shared_from_this();
    net::post(ws_.get_executor(), [self, code, reason = std::move(reason)] {
      if (self->closed_ || self->closing_) return;
      self->closing_ = true;
      if (!self->accepted_) return;
      websocket::close_reason cr;
      cr.code = static_cast<std::uint16_t>(code);
      cr.reason = reason;
      self->ws_.async_close(cr, [self](beast::error_code) { self->finish(); });
    });
  }

 private:
  void begin(BeastRequest request, WebSocketAccept accept) {
    if (!accept.handler) {
      // Refused before the handshake: answer as plain HTTP and hang up.
      auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
          to_beast(accept.refusal, request.version(), false, false));
      auto self = shared_from_this();
      bhttp::async_write(ws_.next_layer(), *res, [self, res](beast::error_code, std::size_t) {
        beast::error_code ec;
        self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ec);
        self->closed_ = true;
      });
      return;
    }
    handler_ = std::move(accept.handler);
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(1u << 20);
    auto self = shared_from_this();
    ws_.async_accept(request, [self](beast::error_code ec) {
      if (ec) return self->finish();
      self->accepted_ = true;
      if (self->closing_) {
        self->ws_.async_close(websocket::close_code::normal,
                              [self](beast::error_code) { self->finish(); });
        return;
      }
      if (!self->queue_.empty()) self->write_next();
      self->read_next();
    });
  }

  void read_next() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->finish();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      auto handler = self->handler_;
      net::post(self->calls_, [handler, text = std::move(text)]() mutable {
        try {
          handler->on_message(std::move(text));
        } catch (const std::exception& e) {
          log::error(std::string("websocket handler failed: ") + e.what());
        }
      });
      self->read_next();
    });
  }

  void write_next() {
    auto self = shared_from_this();
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()), [self](beast::error_code ec, std::size_t) {
      if (ec) return self->finish();
      self->queued_bytes_ -= self->queue_.front().size();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }

  // Runs on the socket's executor; tells the handler once, then drops it (breaking any
  // reference cycle between handler and socket).
  void finish() {
    if (closed_) return;
    closed_ = true;
    // The queue stays until the session goes: a write in flight still reads its front.
    auto handler = std::move(handler_);
    if (handler) {
      net::post(calls_, [handler] {
        try {
          handler->on_close();
        } catch (const std::exception& e) {
          log::error(std::string("websocket close handler failed: ") + e.what());
        }
      });
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  Server::Impl& server_;
  net::strand<net::thread_pool::executor_type> calls_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::shared_ptr<WebSocketHandler> handler_;
  bool accepted_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Server::Impl& server)
      : stream_(std::move(socket)), server_(server) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
  }

 private:
  void read_header() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The route's own limit is applied once the header names the route.
    parser_->body_limit(boost::none);
    stream_.expires_after(kIdleTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->on_header(ec);
                             });
  }

  void on_header(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) return fail(431, "Request header fields too large");
    if (ec) return close();
    auto& req = parser_->get();
    if (websocket::is_upgrade(req)) {
      auto ws = std::make_shared<WsSession>(stream_.release_socket(), server_);
      ws->run(parser_->release(), remote_);
      return;
    }
    std::string target(req.target());
    std::string path = target.substr(0, target.find('?'));
    path = decode_component(path, false).value_or(path);
    std::size_t limit = server_.router.body_limit(std::string(req.method_string()), path);
    // The parser checked Content-Length against its default limit while reading the header;
    // the route's own limit is checked here (and by the parser for chunked bodies).
    if (auto length = parser_->content_length(); length && *length > limit)
      return fail(413, "Request body too large");
    parser_->body_limit(limit);
    stream_.expires_after(kIoTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->on_read(ec);
                      });
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return fail(413, "Request body too large");
    if (ec) return close();
    auto req = std::make_shared<BeastRequest>(parser_->release());
    auto self = shared_from_this();
    net::post(server_.workers, [self, req] {
      Request r = to_request(*req, self->remote_);
      Response res = self->server_.router.handle(r);
      net::dispatch(self->stream_.get_executor(), [self, req, res = std::move(res)] {
        self->write(res, req->version(), req->keep_alive(), req->method() == bhttp::verb::head);
      });
    });
  }

  void write(const Response& res, unsigned version, bool keep_alive, bool head,
             bool drain = false) {
    auto out = std::make_shared<bhttp::response<bhttp::string_body>>(
        to_beast(res, version, keep_alive, head));
    stream_.expires_after(kIoTimeout);
    bhttp::async_write(stream_, *out,
                       [self = shared_from_this(), out, keep_alive, drain](beast::error_code ec,
                                                                           std::size_t) {
                         if (ec) return self->close();
                         if (drain) return self->close_after_drain();
                         if (!keep_alive) return self->close();
                         self->read_header();
                       });
  }

  // Answers an unreadable request and closes the connection: its remaining bytes cannot be
  // trusted to start the next request.
  void fail(int status, const std::string& message) {
    Request r;
    Response res = plain_error(status, message);
    Router::add_cors(r, res);
    write(res, 11, false, false, true);
  }

  // Closing while the client still sends (an oversized body) would reset the connection
  // before it reads our answer; read and drop what is still coming first, within bounds.
  void close_after_drain() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(10));
    drain_next();
  }

  void drain_next() {
    auto buf = std::make_shared<std::array<char, 65536>>();
    stream_.async_read_some(net::buffer(*buf),
                            [self = shared_from_this(), buf](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > (64u << 20)) return;
                              self->drain_next();
                            });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  Server::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_;
  std::size_t drained_ = 0;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<HttpSession>(std::move(socket), *this)->start();
    }
    accept();
  });
}

Server::Server(const Router& router, Options options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {}

Server::~Server() { stop(); }

void Server::start() {
  auto& s = *impl_;
  tcp::endpoint ep(net::ip::make_address(s.options.address),
                   static_cast<unsigned short>(s.options.port));
  s.acceptor.open(ep.protocol());
  s.acceptor.set_option(net::socket_base::reuse_address(true));
  s.acceptor.bind(ep);
  s.acceptor.listen(net::socket_base::max_listen_connections);
  s.bound_port = s.acceptor.local_endpoint().port();
  s.guard.emplace(s.ioc.get_executor());
  s.accept();
  for (int i = 0; i < std::max(1, s.options.io_threads); ++i) {
    s.threads.emplace_back([&s] { s.ioc.run(); });
  }
  s.started = true;
}

int Server::port() const { return impl_->bound_port; }

void Server::wait_for_signal() {
  net::io_context signals_ioc;
  net::signal_set signals(signals_ioc, SIGINT, SIGTERM);
  signals.async_wait([](beast::error_code, int) {});
  signals_ioc.run();
}

void Server::stop() {
  if (!impl_ || !impl_->started) return;
  auto& s = *impl_;
  s.started = false;
  net::post(s.ioc, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
  });
  s.guard.reset();
  s.ioc.stop();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
  s.workers.join();
}

}  // namespace vemra::http
