// The Beast server end to end on loopback: keep-alive, body limits, malformed requests and
// WebSocket routes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "http/server.hpp"

using namespace vemra::http;

namespace {

// A blocking TCP client to 127.0.0.1. A failed connect leaves fd_ at -1, and the 5 s receive
// timeout bounds every read, so a silent server fails a test instead of hanging it.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fd_ = -1;
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE, which
  // would end the test process.
  void send(const std::string& s) { ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads until `marker` has been seen (or the peer closes / the timeout hits).
  std::string read_until(const std::string& marker) {
    std::string out;
    char buf[4096];
    while (out.find(marker) == std::string::npos) {
      // recv returns 0 when the peer closes and -1 on the 5 s timeout or an error. Either ends the
      // loop, so the result may lack the marker.
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Half-close: the server sees end of input while this side can still read.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }
  // True only for an orderly close. A timeout or a reset both give false.
  bool closed_by_peer() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  // Closed or reset (a close with our bytes still unread sends a reset), not a timeout.
  bool dropped_by_peer() {
    char c;
    ssize_t n = ::recv(fd_, &c, 1, 0);
    // A reset counts as dropped, because a server that closes with unread input from us sends RST
    // rather than FIN.
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
};

// Holds "wait" messages until opened (a handler busy with slow work).
std::atomic<bool> gate_open{true};

// "wait" blocks its worker while gate_open is false, "flood" queues 40 one-MiB messages, "bye"
// closes with 1000, and anything else is echoed back with an "echo:" prefix.
class Echo : public WebSocketHandler {
 public:
  explicit Echo(std::shared_ptr<WebSocket> ws, std::atomic<int>* closes) : ws_(ws), closes_(closes) {}
  void on_message(std::string text) override {
    if (text == "wait") {
      while (!gate_open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    if (text == "flood") {
      for (int i = 0; i < 40; ++i) ws_->send(std::string(1 << 20, 'x'));
      return;
    }
    if (text == "bye") ws_->close(1000, "bye");
    else ws_->send("echo:" + text);
  }
  // Counts closes in the fixture's counter, which tests poll to see that a connection really
  // ended.
  void on_close() override { ++*closes_; }

 private:
  std::shared_ptr<WebSocket> ws_;
  std::atomic<int>* closes_;
};

struct Fixture : ::testing::Test {
  // Port 0 lets the system choose a free port, which tests read back through server->port().
  Server::Options options{"127.0.0.1", 0, 1, 2};
  std::atomic<int> closes{0};
  Router router{[](std::string_view k) { return k == "k"; }, 64};
  std::unique_ptr<Server> server;

  // mkdtemp replaces the X's to create a fresh private directory. TearDown removes it with
  // everything inside.
  std::string spool = [] {
    char dir[] = "/tmp/vemra-spool-XXXXXX";
    return std::string(::mkdtemp(dir));
  }();

  void SetUp() override {
    // /upload writes bodies into the spool directory. /upload-nowhere points at /dev/null, which
    // is not a directory, so storing must fail and the test expects a 507.
    for (auto [path, dir] : {std::pair{"/upload", spool}, std::pair{"/upload-nowhere", std::string("/dev/null")}}) {
      router.add("PUT", path, [](Request& r) {
        return Response::json(200, {{"size", r.body_file_size}});
      }, RouteOptions{1u << 20, false, true, dir});
    }
    // Echoes the body and the first query parameter's value, or "" when there are none.
    router.add("POST", "/echo", [](Request& r) {
      return Response::json(200, {{"body", r.body}, {"q", r.params.empty() ? "" : r.params[0].second}});
    }, RouteOptions{0, false});
    router.add_websocket("/ws", [this](const Request& r, std::shared_ptr<WebSocket> ws) {
      WebSocketAccept a;
      // Any token other than "ok" is refused with a 403 JSON answer, and no handler is made.
      if (r.param("token") != std::optional<std::string_view>("ok")) {
        a.refusal = Response::json(403, {{"message", "no"}});
        return a;
      }
      a.handler = std::make_shared<Echo>(ws, &closes);
      return a;
    }, RouteOptions{0, false});
    server = std::make_unique<Server>(router, options);
    server->start();
  }
  // The server is stopped first, so no upload is writing into the spool while it is removed.
  void TearDown() override {
    server->stop();
    std::filesystem::remove_all(spool);
  }
};

// The query value a%20b should come back decoded as "a b". Callers read until "}", the end of the
// JSON body.
std::string post(const std::string& body, const std::string& extra = "") {
  return "POST /echo?x=a%20b HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// Three requests on one socket check that the connection stays open after each answer.
TEST_F(Fixture, KeepsConnectionsAliveAcrossRequests) {
  Client c(server->port());
  for (int i = 0; i < 3; ++i) {
    c.send(post("hello" + std::to_string(i)));
    auto res = c.read_until("}");
    EXPECT_NE(res.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_NE(res.find("\"body\":\"hello" + std::to_string(i) + "\""), std::string::npos);
    EXPECT_NE(res.find("\"q\":\"a b\""), std::string::npos);
  }
}

TEST_F(Fixture, RefusesOversizedBodiesAndGarbage) {
  {
    Client c(server->port());
    // A 1000-byte body to /echo is expected to get 413 and then a close.
    c.send(post(std::string(1000, 'x')));
    auto res = c.read_until("}");
    EXPECT_NE(res.find("HTTP/1.1 413"), std::string::npos) << res;
    EXPECT_TRUE(c.closed_by_peer());
  }
  // Bytes that are not HTTP: a 400, then the connection ends.
  for (std::string garbage :
       {"GARBAGE\r\n\r\n", "GET /echo HTTP/9\r\nHost: t\r\n\r\n",
        "GET /echo HTTP/1.1\r\nBad Header\r\n\r\n",
        "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 12x\r\n\r\n",
        "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}) {
    Client c(server->port());
    c.send(garbage);
    auto res = c.read_until("}");
    EXPECT_NE(res.find("HTTP/1.1 400"), std::string::npos) << garbage << "\n" << res;
    EXPECT_TRUE(c.closed_by_peer()) << garbage;
  }
  {
    Client c(server->port());
    // A 70000-byte header is expected to be answered with 431.
    c.send("GET /echo HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n");
    EXPECT_NE(c.read_until("}").find("HTTP/1.1 431"), std::string::npos);
  }
  // The server still serves after all that.
  Client c(server->port());
  c.send(post("ok"));
  EXPECT_NE(c.read_until("}").find("200"), std::string::npos);
}

namespace {
std::string frame(const std::string& text) {
  // A masked text frame, as clients must send.
  std::string f;
  // 0x81 is FIN plus the text opcode. The second byte sets the mask bit with a 7-bit length, so
  // only texts under 126 bytes are framed correctly.
  f.push_back(static_cast<char>(0x81));
  f.push_back(static_cast<char>(0x80 | text.size()));
  const char mask[4] = {1, 2, 3, 4};
  f.append(mask, 4);
  // Each payload byte is XORed with the mask cycled by position, as RFC 6455 requires of client
  // frames.
  for (std::size_t i = 0; i < text.size(); ++i) f.push_back(text[i] ^ mask[i % 4]);
  return f;
}
const std::string kUpgrade =
    "GET /ws?token=%s HTTP/1.1\r\nHost: t\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
// Substitutes the token into the %s of the query. The handshake key is fixed, since the test only
// looks for the 101 status.
std::string upgrade(const std::string& token) {
  std::string s = kUpgrade;
  s.replace(s.find("%s"), 2, token);
  return s;
}
}  // namespace

TEST_F(Fixture, WebSocketRoutesEchoAndClose) {
  Client c(server->port());
  c.send(upgrade("ok"));
  EXPECT_NE(c.read_until("\r\n\r\n").find("101"), std::string::npos);
  c.send(frame("hi"));
  EXPECT_NE(c.read_until("echo:hi").find("echo:hi"), std::string::npos);
  c.send(frame("bye"));
  c.read_until("bye");
  // Answer the server's close frame, as a client does.
  std::string close_frame;
  // 0x88 is FIN plus the close opcode, and 0x80 is a masked, empty payload followed by four zero
  // mask bytes.
  close_frame.push_back(static_cast<char>(0x88));
  close_frame.push_back(static_cast<char>(0x80));
  close_frame.append("\0\0\0\0", 4);
  c.send(close_frame);
  c.finish_sending();
  // Polls for up to 2 s (100 × 20 ms) because on_close runs on a server thread.
  for (int i = 0; i < 100 && closes.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(closes.load(), 1);
}

TEST_F(Fixture, WebSocketRefusalIsAnHttpAnswer) {
  Client c(server->port());
  c.send(upgrade("bad"));
  auto res = c.read_until("}");
  EXPECT_NE(res.find("HTTP/1.1 403"), std::string::npos) << res;
  EXPECT_EQ(closes.load(), 0);
}

TEST_F(Fixture, WebSocketPeerThatStopsReadingIsDropped) {
  Client c(server->port());
  c.send(upgrade("ok"));
  c.read_until("\r\n\r\n");
  // The client never reads, so the server's output backs up. The test expects the connection to be
  // dropped within about 5 s (250 × 20 ms).
  c.send(frame("flood"));  // 40 MiB for a client that reads none of it
  for (int i = 0; i < 250 && closes.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(closes.load(), 1);
}

TEST_F(Fixture, WebSocketPeerThatFloodsIsDroppedAlone) {
  Client calm(server->port());
  calm.send(upgrade("ok"));
  calm.read_until("\r\n\r\n");
  // Closing the gate makes the flood connection's first "wait" hold its worker while 2000 more
  // frames pile up behind it.
  gate_open = false;
  Client flood(server->port());
  flood.send(upgrade("ok"));
  flood.read_until("\r\n\r\n");
  std::string burst;
  for (int i = 0; i < 2000; ++i) burst += frame("wait");
  flood.send(burst);
  // The flooding connection must be cut off while its first message is still blocked.
  EXPECT_TRUE(flood.dropped_by_peer());
  // The other connection is served all along, while the flood's first message still holds
  // its worker.
  calm.send(frame("still"));
  EXPECT_NE(calm.read_until("echo:still").find("echo:still"), std::string::npos);
  // Opening the gate lets the held handler return, so the flood connection's close can be counted.
  gate_open = true;
  for (int i = 0; i < 250 && closes.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(closes.load(), 1);
}

namespace {
// Short limits, so that slow peers are cut off within the test's time.
struct Tight : Fixture {
  Tight() {
    // Short header and body limits, an idle limit longer than the header limit, and at most three
    // connections at once.
    options.header_timeout = std::chrono::milliseconds(300);
    options.body_timeout = std::chrono::milliseconds(300);
    options.idle_timeout = std::chrono::milliseconds(600);
    options.max_connections = 3;
  }
};

// Opens a fresh connection and reports whether a full request got a 200.
bool served(int port) {
  Client c(port);
  c.send(post("ok"));
  return c.read_until("}").find("HTTP/1.1 200") != std::string::npos;
}
}  // namespace

TEST_F(Tight, SlowAndIdlePeersAreCutOffWhileOthersAreServed) {
  Client trickle(server->port()), stalled_body(server->port());
  std::string whole = post(std::string(10, 'x'));
  // The request ends with a 10-byte body, so removing 6 bytes sends a complete header and only 4
  // body bytes.
  stalled_body.send(whole.substr(0, whole.size() - 6));  // the body never finishes
  // A second of trickling, one byte every 50 ms: far past the header's 300 ms.
  std::string header = post("x");
  // 20 bytes over about a second never completes the header, which is longer than 20 bytes, and
  // runs far past the 300 ms header limit.
  for (std::size_t i = 0; i < 20; ++i) {
    trickle.send(header.substr(i, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Trickle, stalled_body and this probe make three connections, which is within the cap, so the
    // probe must be served.
    if (i == 2) EXPECT_TRUE(served(server->port()));  // a third connection, served meanwhile
  }
  EXPECT_TRUE(trickle.dropped_by_peer());
  EXPECT_TRUE(stalled_body.dropped_by_peer());

  // A kept-alive connection may idle between requests for longer than a header may take.
  Client keep(server->port());
  keep.send(post("a"));
  keep.read_until("}");
  // 400 ms is over the 300 ms header limit but under the 600 ms idle limit, so the second request
  // on this connection is still served.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  keep.send(post("b"));
  EXPECT_NE(keep.read_until("}").find("\"body\":\"b\""), std::string::npos);
  EXPECT_TRUE(keep.dropped_by_peer());  // and then goes after idle_timeout
}

TEST_F(Tight, ConnectionsBeyondTheCapAreRefusedUntilOneEnds) {
  std::vector<std::unique_ptr<Client>> held;
  // Each client completes one request and stays open, which fills the cap of three.
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Client>(server->port()));
    held.back()->send(post("hold"));
    held.back()->read_until("}");
  }
  Client extra(server->port());
  // The extra connection sends nothing yet receives 503 and a close.
  auto res = extra.read_until("}");
  EXPECT_NE(res.find("HTTP/1.1 503"), std::string::npos) << res;
  EXPECT_TRUE(extra.closed_by_peer());
  // Destroying a Client closes its socket. The loop retries for up to 1 s, because the server
  // notices the close asynchronously.
  held.pop_back();
  bool again = false;
  for (int i = 0; i < 50 && !again; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    again = served(server->port());
  }
  EXPECT_TRUE(again);
}

TEST_F(Fixture, WebSocketOversizedMessageClosesThatConnectionOnly) {
  Client calm(server->port()), big(server->port());
  calm.send(upgrade("ok"));
  calm.read_until("\r\n\r\n");
  big.send(upgrade("ok"));
  big.read_until("\r\n\r\n");
  // A frame header announcing 4 MiB (past the 1 MiB message limit); no payload follows.
  std::string f = {static_cast<char>(0x81), static_cast<char>(0x80 | 127)};
  for (int shift = 56; shift >= 0; shift -= 8)
    f.push_back(static_cast<char>((std::uint64_t{4} << 20) >> shift & 0xff));
  f.append("\1\2\3\4", 4);
  big.send(f);
  // 0x03 0xf1 is 1009 in big-endian order, following the 0x88 close frame byte.
  auto closing = big.read_until("\x03\xf1");  // close frame with code 1009 (too big)
  EXPECT_NE(closing.find("\x88"), std::string::npos);
  EXPECT_NE(closing.find("\x03\xf1"), std::string::npos);
  // The other connection keeps working after its neighbour is closed.
  calm.send(frame("still"));
  EXPECT_NE(calm.read_until("echo:still").find("echo:still"), std::string::npos);
}

TEST_F(Fixture, UploadsThatCannotBeStoredAreRefusedWholeAndLeaveNoFile) {
  auto put = [&](const std::string& path, std::size_t size) {
    Client c(server->port());
    c.send("PUT " + path + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(size) +
           "\r\n\r\n" + std::string(size, 'x'));
    return c.read_until("}");
  };
  EXPECT_NE(put("/upload", 1000).find("\"size\":1000"), std::string::npos);
  // A folder that cannot take files.
  auto res = put("/upload-nowhere", 1000);
  EXPECT_NE(res.find("HTTP/1.1 507"), std::string::npos) << res;
  EXPECT_NE(res.find("disk is full or not writable"), std::string::npos);
  // The disk filling up halfway (a file size limit fails the write the same way).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // A 64 KiB soft limit, so the 300 KiB upload fails partway through writing.
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  res = put("/upload", 300 * 1024);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(res.find("HTTP/1.1 507"), std::string::npos) << res;
  // The failed upload must leave nothing in the spool, not even a partial file.
  EXPECT_TRUE(std::filesystem::is_empty(spool));  // no part left behind
  // A normal upload succeeds again once the limit is restored.
  EXPECT_NE(put("/upload", 1000).find("\"size\":1000"), std::string::npos);
}
