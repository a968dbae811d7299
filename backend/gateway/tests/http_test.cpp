/*
 * Unit tests for query-string decoding, route pattern matching, the router's key, CORS, Host and
 * body-limit checks, caller resolution from bearer tokens, and the limits on client JSON. Every
 * test calls the functions directly with hand-built Request values and no socket. make_router
 * gives each router test a fresh router with one accepted key, a default body limit of 1024 and
 * routes that cover open, keyed, throwing, size-limited and same-origin cases. The Caller test
 * calls crypto::init before it signs any token.
 */
#include <gtest/gtest.h>

#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "http/caller.hpp"
#include "http/router.hpp"

using namespace vemra;
using namespace vemra::http;

TEST(Query, DecodesLikeUrlSearchParams) {
  // Traced: "%2C" decodes to ",", "+" to a space and "%2B" to a literal "+"; "empty=" keeps an
  // empty value, "bad=%zz" has an invalid escape and is dropped, and "flag" with no "=" still
  // gives a pair, checked only by name.
  auto p = parse_query("select=id%2Cname&name=eq.a+b&x=%2B1&empty=&bad=%zz&flag");
  ASSERT_EQ(p.size(), 5u);  // the undecodable pair is dropped
  EXPECT_EQ(p[0], (std::pair<std::string, std::string>{"select", "id,name"}));
  EXPECT_EQ(p[1].second, "eq.a b");
  EXPECT_EQ(p[2].second, "+1");
  EXPECT_EQ(p[3].second, "");
  EXPECT_EQ(p[4].first, "flag");
  // Round trip: build_query must escape the space, "&", "=" and the non-ASCII "é" so that
  // parse_query gives back the same single pair.
  EXPECT_EQ(parse_query(build_query({{"a b", "c&d=é"}}))[0],
            (std::pair<std::string, std::string>{"a b", "c&d=é"}));
}

TEST(Router, MatchesPatternsAndCaptures) {
  auto seg = [](std::initializer_list<const char*> s) {
    return std::vector<std::string>(s.begin(), s.end());
  };
  std::vector<std::string> caps;
  // "{t}" captures exactly one segment, so both an extra segment and a missing one fail; "*"
  // captures the whole rest of the path, slashes included.
  EXPECT_TRUE(match_pattern(seg({"rest", "v1", "{t}"}), "/rest/v1/companies", &caps));
  EXPECT_EQ(caps, seg({"companies"}));
  EXPECT_FALSE(match_pattern(seg({"rest", "v1", "{t}"}), "/rest/v1/a/b", &caps));
  EXPECT_FALSE(match_pattern(seg({"rest", "v1", "{t}"}), "/rest/v1", &caps));
  EXPECT_TRUE(match_pattern(seg({"storage", "*"}), "/storage/a/b/c.png", &caps));
  EXPECT_EQ(caps, seg({"a/b/c.png"}));
}

namespace {
// Only "good-key" passes the key check. /open carries RouteOptions{0, false} and the cases expect
// it to answer 200 with no key; /keyed and /boom take the defaults; /big has its own 4096 limit;
// /private's third option is false.
Router make_router() {
  Router r([](std::string_view k) { return k == "good-key"; }, 1024);
  r.add("GET", "/open", [](Request&) { return Response::json(200, {{"ok", true}}); },
        RouteOptions{0, false});
  r.add("GET", "/keyed/{id}", [](Request& req) {
    return Response::json(200, {{"id", req.path_params.at(0)}});
  });
  r.add("POST", "/boom", [](Request&) -> Response { throw std::runtime_error("kaput"); });
  r.add("PUT", "/big", [](Request&) { return Response::empty(204); }, RouteOptions{4096, true});
  r.add("GET", "/private/{id}", [](Request&) { return Response::json(200, {{"secret", 1}}); },
        RouteOptions{0, false, false});
  return r;
}
// Builds a Request with only method, path and headers set; every other field keeps its default.
Request req(std::string method, std::string path, Headers h = {}) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.headers = std::move(h);
  return r;
}
}  // namespace

TEST(Router, ChecksTheKeyAndAnswersEveryCaseWithCors) {
  auto router = make_router();
  Headers good;
  good.set("apikey", "good-key");
  Headers bad;
  bad.set("apikey", "wrong");
  struct Case {
    Request r;
    int status;
  };
  // No key and a wrong key both give 401; a known path with an unrouted method gives 405, not 404;
  // a throwing handler becomes 500; OPTIONS answers 204 without a key.
  std::vector<Case> cases = {
      {req("GET", "/open"), 200},
      {req("GET", "/keyed/7", good), 200},
      {req("GET", "/keyed/7"), 401},
      {req("GET", "/keyed/7", bad), 401},
      {req("HEAD", "/keyed/7", good), 200},  // HEAD falls back to GET
      {req("DELETE", "/keyed/7", good), 405},
      {req("GET", "/nowhere", good), 404},
      {req("POST", "/boom", good), 500},
      {req("OPTIONS", "/keyed/7"), 204},  // preflight needs no key
  };
  for (auto& c : cases) {
    auto res = router.handle(c.r);
    EXPECT_EQ(res.status, c.status) << c.r.method << " " << c.r.path;
    // Every response, the error ones included, must carry the wildcard origin.
    EXPECT_EQ(res.headers.value_or("Access-Control-Allow-Origin"), "*");
  }
  auto q = req("GET", "/keyed/7");
  // The key is also accepted from the query parameters, not only from the apikey header.
  q.params = {{"apikey", "good-key"}};  // as WebSocket clients pass it
  EXPECT_EQ(router.handle(q).status, 200);
}

TEST(Router, PreflightAllowsWhatTheBrowserAsks) {
  auto router = make_router();
  Headers h;
  h.set("Origin", "vemra-app://localhost");
  h.set("Access-Control-Request-Headers", "authorization,apikey,x-client-info,prefer");
  auto r = req("OPTIONS", "/keyed/1", h);
  // The preflight echoes the requested headers as the browser sent them, and its allowed methods
  // include PATCH.
  auto res = router.handle(r);
  EXPECT_EQ(res.headers.value_or("Access-Control-Allow-Headers"),
            "authorization,apikey,x-client-info,prefer");
  EXPECT_NE(res.headers.value_or("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
}

TEST(Router, SameOriginRoutesGrantNoCors) {
  auto router = make_router();
  for (const char* method : {"GET", "OPTIONS"}) {
    auto r = req(method, "/private/1");
    // With the third RouteOptions field false, neither the GET nor its preflight carries
    // Access-Control-Allow-Origin.
    auto res = router.handle(r);
    EXPECT_FALSE(res.headers.has("Access-Control-Allow-Origin")) << method;
  }
}

TEST(Router, HostNamesOnlyThisServer) {
  const std::vector<std::string> extra = {"vemra.example.org", "files.example.org:8443"};
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1:54321", true},    {"localhost:54321", true},   {"LocalHost:54321", true},
      {"[::1]:54321", true},        {"vemra.example.org", true}, {"files.example.org:8443", true},
      {"127.0.0.1", false},         {"localhost:5432", false},   {"localhost:543210", false},
      {"rebind.example:54321", false}, {"127.0.0.1.nip.io:54321", false},
      {"localhost.:54321", false},  {"files.example.org", false}, {"", false},
      {"127.0.0.1:54321 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host, 54321, extra), c.allowed) << c.host;
  // A bare "localhost" passes when the port is 80, but port 0 never matches, not even as
  // "localhost:0".
  EXPECT_TRUE(host_allowed("localhost", 80, {}));
  EXPECT_FALSE(host_allowed("localhost:0", 0, {}));
  // url_authority returns the host and port between the scheme and the path, and an empty string
  // when there is no scheme.
  EXPECT_EQ(url_authority("http://127.0.0.1:54321/storage/v1/public"), "127.0.0.1:54321");
  EXPECT_EQ(url_authority("no-scheme"), "");

  // Every route, the preflight included, once the router checks hosts.
  auto router = make_router();
  // require_host with no extra names; the Host header is compared against the request's
  // local_port. A foreign Host gets 421 and no CORS header, the preflight included;
  // "localhost:54321" gets 200 for GET and 204 for OPTIONS.
  router.require_host({});
  for (const char* method : {"GET", "OPTIONS"}) {
    for (const char* host : {"rebind.example:54321", "localhost:54321"}) {
      auto r = req(method, "/open");
      r.headers.set("Host", host);
      r.local_port = 54321;
      bool ok = std::string_view(host).starts_with("localhost");
      auto res = router.handle(r);
      EXPECT_EQ(res.status, ok ? (std::string_view(method) == "GET" ? 200 : 204) : 421)
          << method << " " << host;
      EXPECT_EQ(res.headers.has("Access-Control-Allow-Origin"), ok) << method << " " << host;
    }
  }
  auto ws = req("GET", "/open");
  ws.headers.set("Host", "rebind.example:54321");
  // A WebSocket upgrade goes through the same Host check and is refused with 421.
  EXPECT_EQ(router.upgrade(ws, nullptr).refusal.status, 421);
}

TEST(Router, BodyLimitsArePerRoute) {
  auto router = make_router();
  // A route's own limit wins; a route without one and an unknown path both get the router's
  // default of 1024.
  EXPECT_EQ(router.body_limit("PUT", "/big"), 4096u);
  EXPECT_EQ(router.body_limit("POST", "/boom"), 1024u);
  EXPECT_EQ(router.body_limit("GET", "/unknown"), 1024u);
}

// resolve_caller yields either a caller or an error; refuse_unless_data_caller returns no refusal
// for a signed-in user, 403 for a token with kSecondStepClaim set, and 401 for any resolution
// error.
TEST(Caller, ResolvesRolesFromTokens) {
  crypto::init();
  const std::string secret = "s3cret", key = "sb_publishable_x";
  const std::int64_t now = 1'800'000'000;
  auto bearer = [](const std::string& t) {
    Request r;
    r.headers.set("Authorization", "Bearer " + t);
    return r;
  };
  // No token, or the publishable key: anonymous.
  EXPECT_EQ(resolve_caller(Request{}, secret, key, now).caller->role, "anon");
  EXPECT_EQ(resolve_caller(bearer(key), secret, key, now).caller->role, "anon");

  auto user = resolve_caller(
      bearer(jwt::sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", now + 10}}, secret)),
      secret, key, now);
  ASSERT_TRUE(user.caller);
  EXPECT_EQ(*user.caller->user_id, "u1");
  EXPECT_FALSE(refuse_unless_data_caller(user));

  auto pending = resolve_caller(bearer(jwt::sign({{"sub", "u1"}, {"role", "authenticated"},
                                                  {kSecondStepClaim, true}}, secret)),
                                secret, key, now);
  EXPECT_EQ(refuse_unless_data_caller(pending)->status, 403);

  // Refused tokens: exp one second before now, a token signed with another secret, a "postgres"
  // role, and text that is not a token at all.
  for (const auto& bad : {jwt::sign({{"role", "authenticated"}, {"exp", now - 1}}, secret),
                          jwt::sign({{"role", "authenticated"}}, "other-secret"),
                          jwt::sign({{"role", "postgres"}}, secret), std::string("garbage")}) {
    auto r = resolve_caller(bearer(bad), secret, key, now);
    EXPECT_TRUE(r.error) << bad;
    EXPECT_EQ(refuse_unless_data_caller(r)->status, 401);
  }
  Request basic;
  basic.headers.set("Authorization", "Basic abc");
  // A non-Bearer scheme is an error, not an anonymous caller.
  EXPECT_TRUE(resolve_caller(basic, secret, key, now).error);
}

TEST(ClientJson, RefusesDeepNestingAndInvalidUtf8) {
  // nested(n) makes n opening then n closing brackets: exactly kMaxJsonDepth parses, one more is
  // discarded, and brackets inside a string do not count toward depth.
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_FALSE(parse_client_json(nested(kMaxJsonDepth)).is_discarded());
  EXPECT_FALSE(parse_client_json(R"({"a":"[[[[\"{{{{"})").is_discarded());  // brackets in text
  // Also discarded: 100000 unclosed braces, invalid UTF-8 bytes, a truncated two-byte sequence and
  // an unterminated object.
  for (const std::string& bad :
       {nested(kMaxJsonDepth + 1), nested(200000), std::string(100000, '{'),
        std::string("{\"a\":\"\xff\xfe\"}"), std::string("{\"a\":\"\xc3\"}"),
        std::string("{\"a\":1")}) {
    EXPECT_TRUE(parse_client_json(bad).is_discarded()) << bad.substr(0, 20);
  }
}
