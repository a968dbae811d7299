// The guarded fetcher, the page metadata reader and the upload key rules. The fetcher's tests
// talk to a small HTTP server of their own on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "core/crypto.hpp"
#include "functions/fetch.hpp"
#include "functions/netguard.hpp"
#include "functions/page_meta.hpp"
#include "functions/uploads.hpp"

using namespace vemra;
using namespace vemra::functions;

namespace {

// Builds a socket address from an IP literal, port 80 unless given. IPv4 parsing is tried first;
// if it fails, the text must parse as IPv6 or the calling test fails.
sockaddr_storage address(const char* ip, unsigned short port = 80) {
  sockaddr_storage ss{};
  if (inet_pton(AF_INET, ip, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr) == 1) {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    EXPECT_EQ(inet_pton(AF_INET6, ip, &in6->sin6_addr), 1) << ip;
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
  }
  return ss;
}

bool is_public(const char* ip) {
  auto ss = address(ip);
  return is_public_address(reinterpret_cast<sockaddr*>(&ss));
}

// Answers each request with what the handler returns for its path (a raw HTTP response).
class FakeServer {
 public:
  using Handler = std::function<std::string(const std::string& path)>;
  // Binds to port 0 on loopback so the kernel picks a free port, then reads it back with
  // getsockname. The serving thread starts last, after fd_ and port_ are set.
  explicit FakeServer(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Sets stop_, then shuts down and closes the listening socket to wake an accept that may be
  // waiting, so serve() returns and join does not hang.
  ~FakeServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  unsigned short port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Serves one connection at a time. It reads until the blank line ending the headers, or until
  // the peer stops sending, then writes the handler's answer. The answer "hang" sends nothing and
  // holds the connection for 600 ms before closing it; the timeout test relies on this.
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      // The path is the text between the first two spaces of the request line; "GET /page
      // HTTP/1.1" gives sp = 3 and path "/page".
      auto sp = req.find(' ');
      auto path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      std::string res = handler_(path);
      if (res != "hang") {
        for (std::size_t done = 0; done < res.size();) {
          // MSG_NOSIGNAL turns a write to a peer that has gone away into an error, not a SIGPIPE
          // that would end the test process.
          auto n = ::send(c, res.data() + done, res.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      }
      ::close(c);
    }
  }
  Handler handler_;
  int fd_;
  unsigned short port_ = 0;
  // Atomic because the destructor writes it on the test thread while serve() reads it on its own
  // thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A complete 200 answer. Content-Length and "Connection: close" tell the client exactly where the
// body ends.
std::string ok_html(const std::string& body, const std::string& type = "text/html") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A 302 with an empty body; `to` may be a relative path or a full address.
std::string redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace

// The accepted list includes public IPv4 addresses written in IPv6 forms (mapped and 6to4). The
// refused list covers loopback, private, link-local, shared, multicast, broadcast and unspecified
// ranges. It also includes the same kinds of address wrapped in IPv6 forms, so a wrapper cannot
// carry a private address through.
TEST(FunctionsNetGuard, OnlyPublicUnicastAddressesPass) {
  for (const char* ip : {"93.184.216.34", "8.8.8.8", "2606:4700::1111", "2a00:1450:4001::1",
                         "::ffff:93.184.216.34", "2002:5db8:d822::1"})
    EXPECT_TRUE(is_public(ip)) << ip;
  for (const char* ip : {"127.0.0.1", "127.9.9.9", "10.1.2.3", "172.16.0.1", "172.31.255.255",
                         "192.168.1.1", "169.254.169.254", "100.64.0.1", "0.0.0.0", "224.0.0.1",
                         "255.255.255.255", "198.18.0.1", "::1", "::", "fe80::1", "fd00::1",
                         "ff02::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "64:ff9b::a00:1",
                         "2002:7f00:1::1", "2001:db8::1", "2001::1", "::127.0.0.1"})
    EXPECT_FALSE(is_public(ip)) << ip;
}

TEST(FunctionsNetGuard, AllowListMatchesAddressAndOptionalPort) {
  auto list = AllowList::parse("127.0.0.2, 127.0.0.1:8080,[::1]:9000");
  auto check = [&](const char* ip, unsigned short port) {
    auto ss = address(ip, port);
    return list.allows(reinterpret_cast<sockaddr*>(&ss));
  };
  EXPECT_TRUE(check("127.0.0.2", 1));
  EXPECT_TRUE(check("127.0.0.1", 8080));
  EXPECT_FALSE(check("127.0.0.1", 8081));
  EXPECT_TRUE(check("::1", 9000));
  EXPECT_FALSE(check("::1", 9001));
  EXPECT_FALSE(check("10.0.0.1", 8080));
  EXPECT_TRUE(AllowList::parse("").empty());
  EXPECT_THROW(AllowList::parse("localhost"), std::invalid_argument);
  EXPECT_THROW(AllowList::parse("127.0.0.1:99999"), std::invalid_argument);
}

TEST(FunctionsFetch, RefusesLoopbackUnlessAllowedAndChecksEveryRedirect) {
  FakeServer other([](const std::string&) { return ok_html("<title>interna</title>"); });
  // `server` is declared after `other`, so it is destroyed first; `other` outlives every request
  // whose handler calls other.url.
  std::unique_ptr<FakeServer> server;
  server = std::make_unique<FakeServer>([&](const std::string& path) {
    if (path == "/page") return ok_html("<title>Hola</title>");
    if (path == "/to-other") return redirect(other.url("/"));
    if (path == "/hop1") return redirect("/hop2");
    if (path == "/hop2") return redirect("/hop3");
    if (path == "/hop3") return redirect("/page");
    if (path == "/loop") return redirect("/loop");
    if (path == "/missing") return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    if (path == "/slow") return std::string("hang");
    return ok_html(std::string(10000, 'x'), "text/plain");
  });

  // Without an allow list, loopback is refused both as a literal address and when reached through
  // the name localhost.
  FetchOptions closed;
  auto r = fetch(server->url("/page"), closed);
  EXPECT_EQ(r.error, FetchResult::Error::blocked);
  EXPECT_EQ(fetch("http://localhost:" + std::to_string(server->port()) + "/page", closed).error,
            FetchResult::Error::blocked);

  // Allows only this server's port; `other` listens on a different loopback port and stays
  // refused.
  auto allow = AllowList::parse("127.0.0.1:" + std::to_string(server->port()));
  FetchOptions open;
  open.allow = &allow;
  r = fetch(server->url("/page"), open);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(r.body, "<title>Hola</title>");
  EXPECT_EQ(r.content_type, "text/html");

  // Three redirects are followed; a fourth is not; one leading elsewhere is checked again.
  r = fetch(server->url("/hop1"), open);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(r.final_url, server->url("/page"));
  // /loop redirects to itself without end, so the redirect limit stops it.
  EXPECT_EQ(fetch(server->url("/loop"), open).error, FetchResult::Error::too_many_redirects);
  // The first hop is allowed, but the redirect points to `other`'s port, which is not on the list;
  // each new address is checked again.
  EXPECT_EQ(fetch(server->url("/to-other"), open).error, FetchResult::Error::blocked);

  EXPECT_EQ(fetch(server->url("/missing"), open).error, FetchResult::Error::status);

  // An unmatched path such as /big returns 10000 bytes. With a 1000-byte cap the fetch still
  // succeeds, marked truncated, with exactly 1000 bytes kept.
  FetchOptions capped = open;
  capped.max_bytes = 1000;
  r = fetch(server->url("/big"), capped);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.body.size(), 1000u);

  FetchOptions hurried = open;
  hurried.timeout = std::chrono::milliseconds(200);
  // /slow holds the connection for 600 ms, three times the 200 ms timeout.
  EXPECT_EQ(fetch(server->url("/slow"), hurried).error, FetchResult::Error::timeout);

  // Non-web schemes, addresses carrying user info, relative paths and the empty string are all
  // rejected as bad addresses.
  for (const char* bad : {"file:///etc/passwd", "ftp://example.com/", "gopher://x/",
                          "http://user:pw@example.com/", "javascript:alert(1)", "/relative", ""})
    EXPECT_EQ(fetch(bad, open).error, FetchResult::Error::bad_url) << bad;
}

// Sharing tags (og:title, og:description) win over <title> and the plain description, and entities
// are decoded. A tag inside a script's text is ignored, and the later og:image in the body does
// not replace the one in the head. Relative and scheme-relative addresses resolve against the page
// address.
TEST(FunctionsPageMeta, PrefersSharingMetadataAndResolvesAddresses) {
  auto m = read_page_meta(R"(<!doctype html><html><head>
      <title> Título   de la &amp; página </title>
      <meta property="og:title" content="Campaña de verano">
      <meta name="description" content="Texto simple">
      <meta property="og:description" content="Descripción &quot;social&quot;">
      <meta property="og:image" content="/img/portada.jpg">
      <meta property="og:site_name" content="Estudio Norte">
      <link rel="shortcut icon" href="//cdn.example.com/fav.png">
      <script>var s = '<meta property="og:title" content="no">';</script>
    </head><body><meta property="og:image" content="https://example.com/late.png"></body>)",
                          "https://example.com/blog/post?x=1");
  EXPECT_EQ(m.title, "Campaña de verano");
  EXPECT_EQ(m.description, "Descripción \"social\"");
  EXPECT_EQ(m.image, "https://example.com/img/portada.jpg");
  EXPECT_EQ(m.site_name, "Estudio Norte");
  EXPECT_EQ(m.favicon, "https://cdn.example.com/fav.png");

  // Uppercase tags and unquoted or single-quoted attributes are read, along with named, decimal
  // and hex entities. The <base> address resolves twitter:image. With no icon link, the favicon
  // falls back to /favicon.ico on the page's own host, not the base's host.
  auto plain = read_page_meta(
      "<HTML><HEAD><TITLE>Solo t&iacute;tulo &#8212; &#x41;</TITLE><BASE HREF='https://b.example/x/'>"
      "<META NAME=twitter:image CONTENT=pic.png></HEAD>",
      "http://a.example/page");
  EXPECT_EQ(plain.title, "Solo título — A");
  EXPECT_FALSE(plain.description);
  EXPECT_EQ(plain.image, "https://b.example/x/pic.png");
  EXPECT_EQ(plain.favicon, "http://a.example/favicon.ico");  // the site's own, as browsers ask for it
  EXPECT_FALSE(plain.site_name);

  // Only web addresses are offered as pictures; a page without a head still answers.
  auto odd = read_page_meta(R"x(<meta property="og:image" content="javascript:alert(1)">
                               <link rel=icon href="data:image/png;base64,AAAA">)x",
                            "https://c.example/");
  // A javascript: image and a data: icon are dropped; the favicon falls back to the site's
  // /favicon.ico.
  EXPECT_FALSE(odd.image);
  EXPECT_EQ(odd.favicon, "https://c.example/favicon.ico");
  // An unclosed title still yields text; an empty page yields no title at all.
  EXPECT_FALSE(read_page_meta("<title>sin cierre", "https://d.example/").title->empty());
  EXPECT_FALSE(read_page_meta("", "https://d.example/").title);
}

TEST(FunctionsPageMeta, ReadsDeclaredCharsetsAndNeverEmitsInvalidText) {
  // "Diseño" in ISO-8859-1, declared in the page, then in the answer's header.
  std::string latin = "<meta charset=\"iso-8859-1\"><title>Dise\xF1o</title>";
  EXPECT_EQ(read_page_meta(latin, "https://x.example/").title, "Diseño");
  std::string undeclared = "<title>Dise\xF1o \x93ok\x94</title>";
  // The page declares no charset, so the charset in the answer's Content-Type decides how the
  // bytes are read.
  EXPECT_EQ(read_page_meta(undeclared, "https://x.example/", "text/html; charset=windows-1252").title,
            "Diseño “ok”");
  // Undeclared and not UTF-8: read as windows-1252 rather than dropped.
  EXPECT_EQ(read_page_meta(undeclared, "https://x.example/").title, "Diseño “ok”");
  // Each invalid byte sequence becomes U+FFFD (EF BF BD). The incomplete sequence before "(" gives
  // one, and the three bytes at the end give three, one per byte.
  EXPECT_EQ(to_utf8("a\xC3(b\xED\xA0\x80", "utf-8"), "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // References to code point zero and to a lone surrogate become U+FFFD. Unknown names, a bare "&"
  // and "&amp" without its semicolon stay as written.
  EXPECT_EQ(decode_entities("&#0; &#xD800; &nope; & &amp"), "\xEF\xBF\xBD \xEF\xBF\xBD &nope; & &amp");
}

TEST(FunctionsUploads, FoldersAreTheKnownOnesAndKeysEndInTheNamesExtension) {
  crypto::init();
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  for (std::string f : {std::string("system"), std::string("system/brief-templates"),
                        std::string("publications"), "projects/" + id + "/brief",
                 "projects/" + id + "/wall", "projects/" + id + "/tasks/" + id,
                 "inbox/tasks/" + id})
    EXPECT_TRUE(valid_folder(f, Scope::workspace)) << f;
  // These folders belong only to the user scope; a workspace upload cannot name them.
  for (auto f : {"avatar", "backups"}) {
    EXPECT_TRUE(valid_folder(f, Scope::user)) << f;
    EXPECT_FALSE(valid_folder(f, Scope::workspace)) << f;
  }
  // Refused in both scopes: empty folders, leading or trailing slashes, dot segments, a project id
  // that is not a UUID, empty segments, wrong letter case and backslashes.
  for (auto f : {std::string(""), std::string("/system"), std::string("system/"),
                 std::string("../system"), std::string("system/../avatar"),
                 std::string("projects/../../x/brief"), std::string("projects/x/brief"),
                 std::string("projects//brief"), std::string("inbox/tasks/" + id + "/.."),
                 std::string("Avatar"), std::string("system\\x")})
    EXPECT_FALSE(valid_folder(f, Scope::workspace) || valid_folder(f, Scope::user)) << f;

  // The extension is the text after the last dot, lowercased. It becomes "bin" when there is no
  // dot, when nothing follows the dot, or when the text after the dot holds a "/".
  EXPECT_EQ(key_extension("Foto.JPEG"), "jpeg");
  EXPECT_EQ(key_extension("archive.tar.gz"), "gz");
  EXPECT_EQ(key_extension("sin-extension"), "bin");
  EXPECT_EQ(key_extension("raro.p/ng"), "bin");
  EXPECT_EQ(key_extension("punto."), "bin");
  // The key is folder path, then a random UUID, then the extension. "c1/system/" takes 10
  // characters, the UUID fills 10 to 45, and ".webp" starts at 46. Two calls with the same input
  // therefore differ.
  auto key = make_key("c1", "system", "logo.webp");
  EXPECT_EQ(key.rfind("c1/system/", 0), 0u);
  EXPECT_TRUE(crypto::is_uuid(key.substr(10, 36)));
  EXPECT_EQ(key.substr(46), ".webp");
  EXPECT_NE(make_key("c1", "system", "a.png"), make_key("c1", "system", "a.png"));
}
