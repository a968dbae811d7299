// Subscriptions, per-subscriber visibility and the session's answers, with a recording socket
// and a visibility rule given by the test (the database's own rule is covered by pgTAP and the
// conformance tests).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "realtime/hub.hpp"
#include "realtime/session.hpp"

using namespace vemra::realtime;
using json = nlohmann::json;

namespace {

// FakeSocket parses every sent text back into JSON, so tests can index frames as arrays; close()
// ignores the code and reason and only counts calls.
struct FakeSocket : vemra::http::WebSocket {
  std::vector<json> sent;
  int closes = 0;
  void send(std::string text) override { sent.push_back(json::parse(text)); }
  void close(int, std::string) override { ++closes; }
  // Index 3 is the event name in the array framing [join_ref, ref, topic, event, payload], so
  // events("system") or events("phx_close") picks out frames of that kind in send order.
  std::vector<json> events(const std::string& name) const {
    std::vector<json> out;
    for (auto& m : sent)
      if (m[3] == name) out.push_back(m);
    return out;
  }
};

// Rows carry "company"; an identity reads a row when its claims name that company, and it may
// read every column except "secret".
struct CompanyVisibility : Visibility {
  // calls counts visible() invocations. asked holds the identity count of the most recent call,
  // since each call overwrites it. Both are atomic so the counters stay well defined if the hub
  // asks several questions concurrently.
  std::atomic<int> calls{0};
  std::atomic<std::size_t> asked{0};
  // Every Grant shares this one column list, which names only id and company.
  std::shared_ptr<const json> columns = std::make_shared<const json>(
      json::parse(R"([{"name":"id","type":"int4"},{"name":"company","type":"text"}])"));
  // Returns one entry per image, in the same order. Each entry holds a Grant {identity index,
  // columns} for every identity whose "company" claim equals the image's "company". Example:
  // images [alfa row, beta row] with identities [alfa, beta] give [[{0}], [{1}]]; an image no one
  // may read gets an empty entry.
  std::vector<std::vector<Grant>> visible(const std::string&, const std::string&,
                                          const std::vector<const json*>& images,
                                          const std::vector<const Identity*>& identities) override {
    ++calls;
    asked = identities.size();
    // Sized up front, so images that nobody may read still keep their slot and indices line up
    // with the input.
    std::vector<std::vector<Grant>> out(images.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
      for (std::size_t i = 0; i < identities.size(); ++i) {
        // The claims are parsed again for every image and identity pair.
        auto claims = json::parse(identities[i]->claims_text);
        const json& image = *images[k];
        // Images that are not objects, or that lack "company", match no identity. An empty object,
        // such as a DELETE's new record, is one of these.
        if (image.is_object() && image.contains("company") &&
            claims.value("company", "") == image["company"])
          out[k].push_back({i, columns});
      }
    }
    return out;
  }
};

// Only public.tasks is on the feed, with these four columns. Any other table yields nullopt, which
// the session is expected to refuse with "not on the change feed". A filter on a column outside
// this list is refused with "no column ...".
struct FixedFeed : Feed {
  std::optional<std::vector<std::string>> columns(const std::string& schema,
                                                  const std::string& table) override {
    if (schema == "public" && table == "tasks")
      return std::vector<std::string>{"id", "company", "board_id", "secret"};
    return std::nullopt;
  }
};

// exp 0 means no "exp" claim is added at all, so such an identity never expires through the hub's
// tick.
Identity member_of(const std::string& company, std::int64_t exp = 0) {
  json claims = {{"role", "authenticated"}, {"sub", "u-" + company}, {"company", company}};
  if (exp) claims["exp"] = exp;
  return Identity::from_claims("authenticated", claims);
}

// Tokens of the form "company:<name>[:<exp>]" grant membership of that company.
TokenCheck check_token(const std::optional<std::string>& token) {
  TokenCheck out;
  // rfind with position 0 is a prefix test. A missing token, or one without the prefix, returns
  // only an error and no identity.
  if (!token || token->rfind("company:", 0) != 0) {
    out.error = "invalid token";
    return out;
  }
  // 8 is the length of "company:". Example: "company:alfa:1000" gives rest "alfa:1000", colon at
  // 4, exp 1000 and company "alfa". "company:alfa" gives colon npos, exp 0, and substr(0, npos)
  // keeps all of "alfa".
  auto rest = token->substr(8);
  auto colon = rest.find(':');
  std::int64_t exp = colon == std::string::npos ? 0 : std::stoll(rest.substr(colon + 1));
  out.identity = member_of(rest.substr(0, colon), exp);
  return out;
}

// Builds a phx_join frame that uses join_ref as both join_ref and ref. It carries one binding for
// every event on public.tasks, and adds "filter" only when one is given.
std::string join_text(const std::string& topic, const std::string& token, const char* filter,
                      const char* join_ref = "1") {
  json binding = {{"event", "*"}, {"schema", "public"}, {"table", "tasks"}};
  if (filter) binding["filter"] = filter;
  json payload = {{"config", {{"postgres_changes", json::array({binding})}}},
                  {"access_token", token}};
  return json::array({join_ref, join_ref, topic, "phx_join", payload}).dump();
}

// Builds an INSERT on public.tasks with a fixed commit timestamp and a default old_record.
Change insert(json record) {
  Change c;
  c.schema = "public";
  c.table = "tasks";
  c.type = "INSERT";
  c.record = std::move(record);
  c.commit_timestamp = "2025-01-01T00:00:00.000000Z";
  return c;
}

}  // namespace

TEST(RealtimeSession, JoinAnswersWithIdsAndRefusesBadJoins) {
  CompanyVisibility vis;
  Hub hub(vis);
  FixedFeed feed;
  auto socket = std::make_shared<FakeSocket>();
  Session s(hub, feed, check_token, socket, std::nullopt);

  s.on_message(join_text("realtime:board:b1", "company:alfa", "board_id=eq.b1"));
  // The first frame is expected to be the join reply. The "system" event counted below arrives
  // after it.
  auto reply = socket->sent.at(0);
  EXPECT_EQ(reply[3], "phx_reply");
  EXPECT_EQ(reply[4]["status"], "ok");
  auto answered = reply[4]["response"]["postgres_changes"][0];
  EXPECT_EQ(answered["filter"], "board_id=eq.b1");
  EXPECT_EQ(answered["table"], "tasks");
  // The join is answered with the client's own values plus a server-assigned integer id for each
  // binding.
  EXPECT_TRUE(answered["id"].is_number_integer());
  EXPECT_EQ(socket->events("system").size(), 1u);

  struct Case {
    std::string text;
    const char* why;
  } refused[] = {
      {join_text("realtime:a", "nope", nullptr), "invalid token"},
      {join_text("other:a", "company:alfa", nullptr), "realtime:"},
      {join_text("realtime:a", "company:alfa", "missing=eq.1"), "no column missing"},
      {json::array({"1", "1", "realtime:a", "phx_join",
                    {{"access_token", "company:alfa"},
                     {"config",
                      {{"postgres_changes",
                        json::array({{{"event", "*"}, {"schema", "public"}, {"table", "users"}}})}}}}})
           .dump(),
       "not on the change feed"},
  };
  // The socket is cleared before each case, so exactly one frame, the error reply, must follow.
  // Its reason must contain the expected substring.
  for (auto& c : refused) {
    socket->sent.clear();
    s.on_message(c.text);
    ASSERT_EQ(socket->sent.size(), 1u) << c.text;
    EXPECT_EQ(socket->sent[0][4]["status"], "error");
    EXPECT_NE(socket->sent[0][4]["response"]["reason"].get<std::string>().find(c.why),
              std::string::npos)
        << socket->sent[0];
  }
  // Only the first, valid join created a channel. The four refused joins leave the count at 1.
  EXPECT_EQ(hub.channel_count(), 1u);
}

TEST(RealtimeSession, HeartbeatsLeavesAndUnknownTopics) {
  CompanyVisibility vis;
  Hub hub(vis);
  FixedFeed feed;
  auto socket = std::make_shared<FakeSocket>();
  Session s(hub, feed, check_token, socket, std::nullopt);

  // A heartbeat on the "phoenix" topic gets an empty ok reply that echoes the null join_ref and
  // ref "5".
  s.on_message(R"([null,"5","phoenix","heartbeat",{}])");
  EXPECT_EQ(socket->sent.back(), json::parse(R"([null,"5","phoenix","phx_reply",
                                                 {"status":"ok","response":{}}])"));
  // A message on a topic this session has not joined is answered with an error, not ignored.
  s.on_message(R"(["9","10","realtime:nowhere","broadcast",{}])");
  EXPECT_EQ(socket->sent.back()[4]["response"]["reason"], "unmatched topic");

  s.on_message(join_text("realtime:t", "company:alfa", nullptr));
  EXPECT_EQ(hub.channel_count(), 1u);
  s.on_message(R"(["1","2","realtime:t","phx_leave",{}])");
  EXPECT_EQ(socket->sent.back()[4]["status"], "ok");
  // phx_leave removes the channel from the hub as well as answering ok.
  EXPECT_EQ(hub.channel_count(), 0u);

  s.on_message("garbage");  // ignored, no answer
  // The last frame is still the leave reply, which shows that the unparsable text produced no
  // answer.
  EXPECT_EQ(socket->sent.back()[3], "phx_reply");

  s.on_message(join_text("realtime:t", "company:alfa", nullptr));
  s.on_close();
  // on_close is expected to drop the connection and its channels from the hub without a leave.
  EXPECT_EQ(hub.connection_count(), 0u);
}

TEST(RealtimeDelivery, EachSubscriberGetsOnlyRowsItMayRead) {
  CompanyVisibility vis;
  Hub hub(vis);
  FixedFeed feed;
  auto alfa1 = std::make_shared<FakeSocket>(), alfa2 = std::make_shared<FakeSocket>(),
       beta = std::make_shared<FakeSocket>();
  Session s1(hub, feed, check_token, alfa1, std::nullopt);
  Session s2(hub, feed, check_token, alfa2, std::nullopt);
  Session s3(hub, feed, check_token, beta, std::nullopt);
  s1.on_message(join_text("realtime:board:b1", "company:alfa", "board_id=eq.b1"));
  s2.on_message(join_text("realtime:all", "company:alfa", nullptr));
  s3.on_message(join_text("realtime:all", "company:beta", nullptr));

  // Row 1 (alfa, board b1) passes s1's filter and s2's unfiltered binding. s3, a beta member, may
  // not read it.
  hub.dispatch(insert({{"id", 1}, {"company", "alfa"}, {"board_id", "b1"}, {"secret", "x"}}));
  // One dispatch of two changes to one table is expected to cost one visibility call, giving two
  // calls in total with the dispatch above. Row 2 is on b2, so s1's filter drops it; row 3 is
  // beta's.
  hub.dispatch(std::vector<Change>{insert({{"id", 2}, {"company", "alfa"}, {"board_id", "b2"}}),
                                   insert({{"id", 3}, {"company", "beta"}, {"board_id", "b9"}})});

  auto ids = [](const FakeSocket& s) {
    std::vector<int> out;
    for (auto& e : s.events("postgres_changes")) out.push_back(e[4]["data"]["record"]["id"]);
    return out;
  };
  EXPECT_EQ(ids(*alfa1), std::vector<int>{1});
  EXPECT_EQ(ids(*alfa2), (std::vector<int>{1, 2}));
  EXPECT_EQ(ids(*beta), std::vector<int>{3});

  auto event = alfa1->events("postgres_changes").front();
  // "1" is join_text's default join_ref, sent back on every event for that channel.
  EXPECT_EQ(event[0], "1");  // the channel's join_ref
  EXPECT_EQ(event[2], "realtime:board:b1");
  // Columns the subscriber may not read never leave the server.
  EXPECT_FALSE(event[4]["data"]["record"].contains("secret"));
  EXPECT_EQ(event[4]["data"]["type"], "INSERT");
  // The channel has one binding, so one binding id is listed.
  EXPECT_EQ(event[4]["ids"].size(), 1u);
  // One question per batch and table, however many subscribers and changes it holds; the two
  // alfa subscribers share one identity and are asked about once.
  EXPECT_EQ(vis.calls.load(), 2);
  // s1 and s2 carry identical claims, so only the alfa and beta identities are asked about.
  EXPECT_EQ(vis.asked.load(), 2u);
}

// At most two identities per visibility call, with at most two calls in flight.
TEST(RealtimeDelivery, ManySubscribersAreJudgedAFewAtATimeAndAllServed) {
  CompanyVisibility vis;
  Hub::Limits limits;
  limits.identities_per_check = 2;
  limits.parallel_checks = 2;
  Hub hub(vis, limits);
  FixedFeed feed;
  std::vector<std::shared_ptr<FakeSocket>> sockets;
  std::vector<std::unique_ptr<Session>> sessions;
  // Five sessions with alfa twice give four distinct identities. In groups of two, that is 4 / 2 =
  // 2 calls for the one batch.
  for (const char* company : {"alfa", "beta", "alfa", "gamma", "delta"}) {
    sockets.push_back(std::make_shared<FakeSocket>());
    sessions.push_back(std::make_unique<Session>(hub, feed, check_token, sockets.back(), std::nullopt));
    sessions.back()->on_message(join_text("realtime:t", std::string("company:") + company, nullptr));
  }
  hub.dispatch(std::vector<Change>{insert({{"id", 1}, {"company", "alfa"}}),
                                   insert({{"id", 2}, {"company", "delta"}})});
  // Four distinct identities, two per question, asked side by side: two questions.
  EXPECT_EQ(vis.calls.load(), 2);
  std::vector<std::size_t> received;
  for (auto& s : sockets) received.push_back(s->events("postgres_changes").size());
  // Row 1 reaches both alfa sockets (positions 0 and 2) and row 2 reaches delta (position 4). Beta
  // and gamma receive nothing.
  EXPECT_EQ(received, (std::vector<std::size_t>{1, 0, 1, 0, 1}));
}

TEST(RealtimeDelivery, UpdatesShowOldValuesOnlyToThoseWhoCouldReadThem) {
  CompanyVisibility vis;
  Hub hub(vis);
  FixedFeed feed;
  auto alfa = std::make_shared<FakeSocket>(), beta = std::make_shared<FakeSocket>();
  Session s1(hub, feed, check_token, alfa, std::nullopt);
  Session s2(hub, feed, check_token, beta, std::nullopt);
  s1.on_message(join_text("realtime:all", "company:alfa", nullptr));
  s2.on_message(join_text("realtime:all", "company:beta", nullptr));

  Change moved;
  moved.schema = "public";
  moved.table = "tasks";
  moved.type = "UPDATE";
  // The row moves from alfa to beta, so alfa could read the old image and beta can read the new
  // one.
  moved.old_record = {{"id", 7}, {"company", "alfa"}};
  moved.record = {{"id", 7}, {"company", "beta"}};
  hub.dispatch(moved);
  // For an UPDATE only the new image decides delivery, so alfa hears nothing. Beta gets the event
  // with old_record emptied, because it could not read the old image.
  EXPECT_TRUE(alfa->events("postgres_changes").empty());
  auto seen = beta->events("postgres_changes");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0][4]["data"]["old_record"], json::object());

  Change removed = moved;
  removed.type = "DELETE";
  // For a DELETE the new record is empty, so only the old image (alfa's) counts. Alfa receives it
  // with old_record id 7, and beta's count stays at 1.
  removed.record = json::object();
  hub.dispatch(removed);
  ASSERT_EQ(alfa->events("postgres_changes").size(), 1u);
  EXPECT_EQ(alfa->events("postgres_changes")[0][4]["data"]["old_record"]["id"], 7);
  EXPECT_EQ(beta->events("postgres_changes").size(), 1u);
}

TEST(RealtimeTokens, RefreshKeepsTheChannelAndExpiryOrBadTokensEndIt) {
  CompanyVisibility vis;
  Hub hub(vis);
  FixedFeed feed;
  auto socket = std::make_shared<FakeSocket>();
  Session s(hub, feed, check_token, socket, std::nullopt);
  // Two channels on one socket, with join refs "1" and "2", both holding a token that expires at
  // 1000.
  s.on_message(join_text("realtime:a", "company:alfa:1000", nullptr, "1"));
  s.on_message(join_text("realtime:b", "company:alfa:1000", nullptr, "2"));

  // A refreshed token on channel a; b keeps the old one.
  s.on_message(R"(["1","3","realtime:a","access_token",{"access_token":"company:alfa:5000"}])");
  // 2000 is past the old expiry of 1000 but before the refreshed 5000. Channel a survives, while b
  // is closed with a phx_close that carries b's join_ref "2" and topic.
  hub.tick(2000, std::chrono::steady_clock::now());
  EXPECT_TRUE(hub.has_channel(1, "realtime:a"));
  EXPECT_FALSE(hub.has_channel(1, "realtime:b"));
  auto closes = socket->events("phx_close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0][2], "realtime:b");
  EXPECT_EQ(closes[0][0], "2");

  hub.dispatch(insert({{"id", 1}, {"company", "alfa"}}));
  // Only channel a remains, so the alfa insert is delivered once.
  EXPECT_EQ(socket->events("postgres_changes").size(), 1u);

  // A token that does not verify ends the channel it was sent for.
  s.on_message(R"(["1","4","realtime:a","access_token",{"access_token":"forged"}])");
  // A refresh that fails the token check ends channel a at once with a second phx_close. The next
  // insert reaches no one, so the count stays at 1.
  EXPECT_FALSE(hub.has_channel(1, "realtime:a"));
  EXPECT_EQ(socket->events("phx_close").size(), 2u);
  hub.dispatch(insert({{"id", 2}, {"company", "alfa"}}));
  EXPECT_EQ(socket->events("postgres_changes").size(), 1u);
}

TEST(RealtimeHousekeeping, SilentConnectionsAreClosedAndChannelsAreCapped) {
  CompanyVisibility vis;
  Hub::Limits limits;
  limits.channels_per_connection = 2;
  limits.idle = std::chrono::seconds(30);
  Hub hub(vis, limits);
  FixedFeed feed;
  auto quiet = std::make_shared<FakeSocket>(), busy = std::make_shared<FakeSocket>();
  Session s1(hub, feed, check_token, quiet, std::nullopt);
  Session s2(hub, feed, check_token, busy, std::nullopt);
  for (const char* t : {"realtime:1", "realtime:2", "realtime:3"})
    s2.on_message(join_text(t, "company:alfa", nullptr));
  // The third join exceeds channels_per_connection of 2 and is answered with an error.
  EXPECT_EQ(busy->sent.back()[4]["status"], "error");
  EXPECT_EQ(hub.channel_count(), 2u);

  // later is 31 s after roughly the sessions' creation, just past the 30 s idle window.
  auto later = std::chrono::steady_clock::now() + std::chrono::seconds(31);
  hub.touch(2, later - std::chrono::seconds(5));  // the busy client's last heartbeat
  // At later - 2 s, about 29 s have passed since quiet's session began, so it is still within the
  // window.
  hub.tick(0, later - std::chrono::seconds(2));
  EXPECT_EQ(quiet->closes, 0);
  // At later, quiet has been silent for over 30 s and is closed. busy's last touch was 5 s
  // earlier, so it stays open.
  hub.tick(0, later);
  EXPECT_EQ(quiet->closes, 1);
  EXPECT_EQ(busy->closes, 0);
}
