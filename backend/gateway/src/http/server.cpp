// The only translation unit that includes Boost.Beast.
#include "http/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/crypto.hpp"
#include "core/log.hpp"

namespace vemra::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr auto kIoTimeout = std::chrono::seconds(60);
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// Read and waiting for the handler, per WebSocket connection.
constexpr std::size_t kMaxInboundMessages = 256;
constexpr std::size_t kMaxInboundBytes = 8u << 20;
// Room for a whole request header in one read.
constexpr std::size_t kReadBuffer = 16 * 1024;

// Files sent as bodies go out in pieces of this size.
constexpr std::size_t kFileChunk = 1u << 20;

using BeastRequest = bhttp::request<bhttp::string_body>;

// Who is on the other end of a connection, and which of our ports it reached.
struct Peer {
  std::string remote;
  int local_port = 0;
};

Request to_request(const bhttp::request_header<>& in, std::string body, const Peer& peer) {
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
  r.body = std::move(body);
  r.remote = peer.remote;
  r.local_port = peer.local_port;
  return r;
}

Request to_request(const BeastRequest& in, const Peer& peer) {
  return to_request(in.base(), in.body(), peer);
}

bhttp::response<bhttp::string_body> to_beast(Response in, unsigned version, bool keep_alive,
                                             bool head) {
  bhttp::response<bhttp::string_body> out;
  out.version(version);
  out.result(static_cast<unsigned>(in.status));
  for (auto& [k, v] : in.headers.entries()) out.insert(k, v);
  out.keep_alive(keep_alive);
  if (head) {
    out.content_length(in.body.size());
  } else {
    out.body() = std::move(in.body);
    out.prepare_payload();
  }
  return out;
}

// A request body being written to a file (RouteOptions::spool_dir); the file goes with the
// last reference (a handler that keeps the content links it elsewhere first).
struct SpoolFile {
  std::string path;
  ~SpoolFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// A new file in `dir` for a request body; -1 when none can be made.
int create_spool(const std::string& dir, std::string* path) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    *path = dir + "/body-" + crypto::random_token(12) + ".part";
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

Response plain_error(int status, const std::string& message) {
  return Response::json(status, nlohmann::json{{"message", message}});
}

// True for errors that say the bytes received are not HTTP (as opposed to a connection that
// ended or timed out): those get a 400 before the connection closes.
bool malformed(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_more && ec != bhttp::error::need_buffer;
}

// True for errors of writing a request body to its file (the disk full or unwritable), as
// opposed to the connection's: those get an answer saying so.
bool storage_error(const beast::error_code& ec) {
  if (ec.category() != boost::system::system_category() &&
      ec.category() != boost::system::generic_category())
    return false;
  switch (ec.value()) {
    case ENOSPC: case EDQUOT: case EFBIG: case EROFS: case EIO: case EACCES: case EPERM:
      return true;
    default:
      return false;
  }
}

constexpr const char* kNoRoom = "The upload could not be stored: the server's disk is full or not writable";

}  // namespace

// Each I/O thread runs its own context: a connection lives on one thread, and a request whose
// route does not block (Router::add_async) is handled there from start to end, with no other
// thread involved. Blocking routes go to the worker pool and their answers come back.
struct Server::Impl {
  const Router& router;
  Options options;
  std::vector<std::unique_ptr<net::io_context>> contexts;  // one per I/O thread
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  tcp::acceptor acceptor;  // on the first context
  net::thread_pool workers;
  std::vector<std::thread> threads;
  std::size_t next_context = 0;
  std::atomic<int> connections{0};
  std::atomic<int> in_flight{0};  // requests read and not yet answered
  int bound_port = 0;
  bool started = false;

  static std::vector<std::unique_ptr<net::io_context>> make_contexts(int n) {
    std::vector<std::unique_ptr<net::io_context>> out;
    for (int i = 0; i < std::max(1, n); ++i) out.push_back(std::make_unique<net::io_context>(1));
    return out;
  }

  Impl(const Router& r, Options o)
      : router(r), options(std::move(o)), contexts(make_contexts(options.io_threads)),
        acceptor(*contexts.front()),
        workers(static_cast<std::size_t>(std::max(1, options.workers))) {}

  std::chrono::steady_clock::time_point last_refusal_log{};  // on the acceptor's thread

  void accept();
  void note_refused();
};

namespace {

// One of the server's open connections; given back when the last session holding it goes.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::atomic<int>& count) : count_(count) { ++count_; }
  ~ConnectionSlot() { --count_; }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::atomic<int>& count_;
};

class WsSession : public WebSocket, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Server::Impl& server, std::shared_ptr<ConnectionSlot> slot)
      : ws_(std::move(socket)), server_(server), calls_(net::make_strand(server.workers)),
        slot_(std::move(slot)) {}

  void run(BeastRequest request, Peer peer) {
    auto self = shared_from_this();
    auto req = std::make_shared<BeastRequest>(std::move(request));
    net::post(calls_, [self, req, peer] {
      Request r = to_request(*req, peer);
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
      // Messages wait for the handler one at a time; a peer that sends faster than they are
      // handled must not make us hold its backlog without bound: past the limit it is dropped
      // (its client reconnects and starts fresh), and nobody else waits behind it.
      std::size_t size = text.size();
      if (self->inbound_count_.load() >= kMaxInboundMessages ||
          self->inbound_bytes_.load() + size > kMaxInboundBytes) {
        log::warn("websocket peer sends faster than it is served; dropping the connection");
        self->dropped_ = true;  // its backlog is not handled either
        beast::get_lowest_layer(self->ws_).close();
        return self->finish();
      }
      ++self->inbound_count_;
      self->inbound_bytes_ += size;
      auto handler = self->handler_;
      net::post(self->calls_, [self, handler, size, text = std::move(text)]() mutable {
        try {
          if (!self->dropped_.load()) handler->on_message(std::move(text));
        } catch (const std::exception& e) {
          log::error(std::string("websocket handler failed: ") + e.what());
        }
        --self->inbound_count_;
        self->inbound_bytes_ -= size;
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
  // Messages read and not yet handled (decremented on the handler's strand).
  std::atomic<std::size_t> inbound_count_{0};
  std::atomic<std::size_t> inbound_bytes_{0};
  std::atomic<bool> dropped_{false};
  std::shared_ptr<WebSocketHandler> handler_;
  std::shared_ptr<ConnectionSlot> slot_;
  bool accepted_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // Without a slot the server is full: the session only answers 503.
  HttpSession(tcp::socket socket, Server::Impl& server, std::shared_ptr<ConnectionSlot> slot)
      : stream_(std::move(socket)), server_(server), slot_(std::move(slot)) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_.remote = ep.address().to_string();
    auto local = stream_.socket().local_endpoint(ec);
    if (!ec) peer_.local_port = local.port();
    buffer_.reserve(kReadBuffer);
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->slot_) return self->refuse_busy();
      self->read_header(true);
    });
  }

 private:
  using FileParser = bhttp::request_parser<bhttp::file_body>;

  // A kept-alive connection first waits (idle_timeout) for a byte of its next request; the
  // header then has header_timeout to arrive whole, so that a peer trickling it byte by byte
  // cannot hold a connection for long.
  void read_header(bool fresh = false) {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The route's own limit is applied once the header names the route.
    parser_->body_limit(boost::none);
    if (!fresh && buffer_.size() == 0) {
      stream_.expires_after(server_.options.idle_timeout);
      stream_.async_read_some(buffer_.prepare(kReadBuffer),
                              [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                if (ec) return self->close();
                                self->buffer_.commit(n);
                                self->read_header(true);
                              });
      return;
    }
    stream_.expires_after(server_.options.header_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->on_header(ec);
                             });
  }

  void on_header(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) return fail(431, "Request header fields too large");
    if (malformed(ec)) return fail(400, "Malformed request");
    if (ec) return close();
    auto& req = parser_->get();
    if (websocket::is_upgrade(req)) {
      auto ws = std::make_shared<WsSession>(stream_.release_socket(), server_, slot_);
      ws->run(parser_->release(), peer_);
      return;
    }
    std::string target(req.target());
    std::string path = target.substr(0, target.find('?'));
    path = decode_component(path, false).value_or(path);
    route_ = server_.router.route_info(std::string(req.method_string()), path);
    std::size_t limit = route_.body_limit;
    // The parser checked Content-Length against its default limit while reading the header;
    // the route's own limit is checked here (and by the parser for chunked bodies).
    if (auto length = parser_->content_length(); length && *length > limit)
      return fail(413, "Request body too large");
    stream_.expires_after(server_.options.body_timeout);
    if (route_.spool_dir) return read_to_file(limit);
    parser_->body_limit(limit);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->on_read(ec);
                      });
  }

  // The body goes to a new file as it arrives (large uploads), within the same limit.
  void read_to_file(std::size_t limit) {
    spool_ = std::make_shared<SpoolFile>();
    int fd = create_spool(*route_.spool_dir, &spool_->path);
    if (fd < 0) {
      log::error("could not create a file for a request body in " + *route_.spool_dir + ": " +
                 std::strerror(errno));
      spool_->path.clear();
      spool_.reset();
      return fail(507, kNoRoom);
    }
    file_parser_.emplace(std::move(*parser_));
    parser_.reset();
    beast::file file;
    file.native_handle(fd);
    beast::error_code ec;
    file_parser_->get().body().reset(std::move(file), ec);
    file_parser_->body_limit(limit);
    bhttp::async_read(stream_, buffer_, *file_parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->on_file_read(ec);
                      });
  }

  void on_file_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) {
      file_parser_.reset();
      spool_.reset();
      return fail(413, "Request body too large");
    }
    if (malformed(ec) || storage_error(ec)) {
      // The part written so far goes with the spool file: nothing half-written remains.
      if (!malformed(ec)) log::error("could not write a request body to its file: " + ec.message());
      file_parser_.reset();
      spool_.reset();
      return malformed(ec) ? fail(400, "Malformed request") : fail(507, kNoRoom);
    }
    if (ec) {
      file_parser_.reset();
      spool_.reset();
      return close();
    }
    auto msg = file_parser_->release();
    file_parser_.reset();
    struct stat st {};
    std::uint64_t size = ::fstat(msg.body().file().native_handle(), &st) == 0
                             ? static_cast<std::uint64_t>(st.st_size)
                             : 0;
    msg.body().close();
    Request r = to_request(msg.base(), {}, peer_);
    r.body_file = spool_->path;
    r.body_file_size = size;
    handle(std::move(r), msg.version(), msg.keep_alive(), msg.method() == bhttp::verb::head);
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return fail(413, "Request body too large");
    if (malformed(ec)) return fail(400, "Malformed request");
    if (ec) return close();
    auto msg = parser_->release();
    parser_.reset();
    Request r = to_request(msg.base(), std::move(msg.body()), peer_);
    handle(std::move(r), msg.version(), msg.keep_alive(), msg.method() == bhttp::verb::head);
  }

  void handle(Request request, unsigned version, bool keep_alive, bool head) {
    ++server_.in_flight;
    answering_ = true;
    auto self = shared_from_this();
    auto req = std::make_shared<Request>(std::move(request));
    if (route_.async) {
      // Handled here, on this connection's I/O thread; it waits for the database without
      // blocking the thread.
      net::co_spawn(stream_.get_executor(), server_.router.handle_async(*req),
                    [self, req, version, keep_alive, head](std::exception_ptr e, Response res) {
                      if (e) {
                        log::error(req->method + " " + req->path + " failed");
                        res = plain_error(500, "Internal server error");
                        Router::add_cors(*req, res);
                      }
                      self->write(std::move(res), version, keep_alive, head);
                    });
      return;
    }
    net::post(server_.workers, [self, req, version, keep_alive, head] {
      Response res = self->server_.router.handle(*req);
      net::dispatch(self->stream_.get_executor(),
                    [self, version, keep_alive, head, res = std::move(res)]() mutable {
                      self->write(std::move(res), version, keep_alive, head);
                    });
    });
  }

  void write(Response res, unsigned version, bool keep_alive, bool head, bool drain = false) {
    if (res.file) return write_file(std::move(res), version, keep_alive, head);
    auto out = std::make_shared<bhttp::response<bhttp::string_body>>(
        to_beast(std::move(res), version, keep_alive, head));
    stream_.expires_after(kIoTimeout);
    bhttp::async_write(stream_, *out,
                       [self = shared_from_this(), out, keep_alive, drain](beast::error_code ec,
                                                                           std::size_t) {
                         self->written(ec, keep_alive, drain);
                       });
  }

  void written(beast::error_code ec, bool keep_alive, bool drain) {
    // The answer is out: the request's body file has served its purpose.
    spool_.reset();
    if (answering_) {
      answering_ = false;
      --server_.in_flight;
    }
    if (ec) return close();
    if (drain) return close_after_drain();
    if (!keep_alive) return close();
    read_header();
  }

  // An answer whose body is a file: the header, then the file read piece by piece.
  void write_file(Response res, unsigned version, bool keep_alive, bool head) {
    auto out = std::make_shared<bhttp::response<bhttp::empty_body>>();
    out->version(version);
    out->result(static_cast<unsigned>(res.status));
    for (auto& [k, v] : res.headers.entries()) out->insert(k, v);
    out->keep_alive(keep_alive);
    out->content_length(res.file->size());
    stream_.expires_after(kIoTimeout);
    auto file = std::move(res.file);
    bhttp::async_write(stream_, *out,
                       [self = shared_from_this(), out, file, keep_alive, head](
                           beast::error_code ec, std::size_t) {
                         if (ec || head || file->size() == 0)
                           return self->written(ec, keep_alive, false);
                         self->write_file_from(file, 0, keep_alive);
                       });
  }

  void write_file_from(std::shared_ptr<const BodyFile> file, std::uint64_t offset,
                       bool keep_alive) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kFileChunk, file->size() - offset));
    file_buffer_.resize(n);
    std::size_t got = 0;
    while (got < n) {
      auto r = ::pread(file->fd(), file_buffer_.data() + got, n - got,
                       static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got < n) {
      // The file shrank under us: the promised length cannot be kept; end the connection.
      log::error("a file being sent could not be read to its end");
      file_buffer_ = {};
      return close();
    }
    net::async_write(stream_, net::buffer(file_buffer_),
                     [self = shared_from_this(), file, offset, n, keep_alive](
                         beast::error_code ec, std::size_t) {
                       std::uint64_t next = offset + n;
                       if (ec || next >= file->size()) {
                         self->file_buffer_ = {};
                         return self->written(ec, keep_alive, false);
                       }
                       self->write_file_from(file, next, keep_alive);
                     });
  }

  // Answers an unreadable request and closes the connection: its remaining bytes cannot be
  // trusted to start the next request.
  void fail(int status, const std::string& message) {
    Request r;
    Response res = plain_error(status, message);
    Router::add_cors(r, res);
    write(std::move(res), 11, false, false, true);
  }

  // Answers without reading anything: there is no room for another connection.
  void refuse_busy() {
    Request r;
    Response res = plain_error(503, "Too many connections");
    res.headers.set("Retry-After", "1");
    Router::add_cors(r, res);
    write(std::move(res), 11, false, false);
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
  std::optional<FileParser> file_parser_;
  Router::RouteInfo route_;
  std::shared_ptr<SpoolFile> spool_;
  std::vector<char> file_buffer_;
  std::shared_ptr<ConnectionSlot> slot_;
  Peer peer_;
  std::size_t drained_ = 0;
  bool answering_ = false;  // counted in the server's in_flight
};

}  // namespace

// Said in the log at most once a minute: a flood of refusals must not fill the disk.
void Server::Impl::note_refused() {
  auto now = std::chrono::steady_clock::now();
  if (now - last_refusal_log < std::chrono::minutes(1)) return;
  last_refusal_log = now;
  log::warn("connection limit (" + std::to_string(options.max_connections) +
            ") reached; refusing new connections");
}

void Server::Impl::accept() {
  // Connections are spread over the I/O threads in turn.
  auto& context = *contexts[next_context++ % contexts.size()];
  acceptor.async_accept(net::any_io_executor(context.get_executor()),
                        [this](beast::error_code ec, tcp::socket socket) {
                          if (ec == net::error::operation_aborted) return;
                          if (!ec) {
                            socket.set_option(tcp::no_delay(true), ec);
                            std::shared_ptr<ConnectionSlot> slot;
                            if (connections.load() < options.max_connections)
                              slot = std::make_shared<ConnectionSlot>(connections);
                            else
                              note_refused();
                            std::make_shared<HttpSession>(std::move(socket), *this, std::move(slot))
                                ->start();
                          } else {
                            // Out of descriptors or memory: retrying at once would spin.
                            log::warn("accepting a connection failed: " + ec.message());
                            auto timer = std::make_shared<net::steady_timer>(acceptor.get_executor());
                            timer->expires_after(std::chrono::milliseconds(100));
                            timer->async_wait([this, timer](beast::error_code e) {
                              if (e != net::error::operation_aborted && acceptor.is_open()) accept();
                            });
                            return;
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
  for (auto& c : s.contexts) s.guards.push_back(net::make_work_guard(*c));
  s.accept();
  for (auto& c : s.contexts) {
    s.threads.emplace_back([c = c.get()] { c->run(); });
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

void Server::stop(std::chrono::milliseconds grace) {
  if (!impl_ || !impl_->started) return;
  auto& s = *impl_;
  s.started = false;
  net::post(*s.contexts.front(), [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
  });
  // Requests being handled get a moment to finish and be answered: a write whose commit is
  // under way is then acknowledged rather than left for its client to wonder about.
  auto until = std::chrono::steady_clock::now() + grace;
  while (s.in_flight.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  s.guards.clear();
  for (auto& c : s.contexts) c->stop();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
  s.workers.join();
}

}  // namespace vemra::http
