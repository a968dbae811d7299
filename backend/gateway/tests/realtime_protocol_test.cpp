// The channel protocol: message framing, the bindings a join asks for, and which changes match.
#include <gtest/gtest.h>

#include "realtime/protocol.hpp"

using namespace vemra::realtime;
using json = nlohmann::json;

// Two framings are accepted: the array [join_ref, ref, topic, event, payload] and an object with
// named fields.
TEST(RealtimeMessages, ParsesBothFramingsAndRefusesOtherShapes) {
  auto v2 = parse_message(R"(["1","2","realtime:board:x","phx_join",{"a":1}])");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->join_ref, "1");
  EXPECT_EQ(v2->ref, "2");
  EXPECT_EQ(v2->topic, "realtime:board:x");
  EXPECT_EQ(v2->payload["a"], 1);

  auto heartbeat = parse_message(R"([null,"7","phoenix","heartbeat",{}])");
  ASSERT_TRUE(heartbeat);
  // A null join_ref becomes an empty optional, not an empty string.
  EXPECT_FALSE(heartbeat->join_ref);

  // In the object framing, the numeric ref 3 becomes the text "3" and a null payload becomes an
  // empty object.
  auto v1 = parse_message(R"({"topic":"t","event":"e","payload":null,"ref":3})");
  ASSERT_TRUE(v1);
  EXPECT_EQ(v1->ref, "3");
  EXPECT_TRUE(v1->payload.is_object());

  // Refused inputs, in order: empty text, an array of the wrong length, a non-string topic, an
  // array payload, an object without a topic, non-JSON text, and an object in the join_ref slot.
  for (const char* bad : {"", "[1,2,3]", R"([null,null,5,"e",{}])", R"([null,null,"t","e",[1]])",
                          R"({"event":"e"})", "not json", R"([{},null,"t","e",{}])"}) {
    EXPECT_FALSE(parse_message(bad)) << bad;
  }
}

TEST(RealtimeMessages, ReplyEchoesRefsAndTopic) {
  auto m = parse_message(R"(["4","9","realtime:a","phx_join",{}])");
  // The reply keeps join_ref, ref and topic, sets the event to phx_reply, and wraps the answer as
  // {status, response}.
  auto text = encode(reply(*m, "ok", {{"postgres_changes", json::array()}}));
  EXPECT_EQ(json::parse(text),
            json::parse(R"(["4","9","realtime:a","phx_reply",
                            {"status":"ok","response":{"postgres_changes":[]}}])"));
}

TEST(RealtimeFilters, ParsesSupportedOperatorsAndRefusesTheRest) {
  std::string why;
  auto eq = parse_filter("board_id=eq.5f0c", &why);
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq->column, "board_id");
  EXPECT_EQ(eq->values, std::vector<std::string>{"5f0c"});

  // A value may itself contain dots and equals signs.
  auto dotted = parse_filter("name=eq.a.b=c", &why);
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->values.front(), "a.b=c");

  // The in list must be in parentheses. A double-quoted item keeps its comma, so "x,y" is one
  // value with the quotes removed.
  auto in = parse_filter(R"(id=in.(1,2,"x,y"))", &why);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->values, (std::vector<std::string>{"1", "2", "x,y"}));

  // Refused inputs: no operator, an operator with no value, the unsupported gt, a column with a
  // space or semicolon, in without parentheses, and an empty column. Each refusal must also set
  // why.
  for (const char* bad : {"board_id", "board_id=eq", "board_id=gt.3", "bad col=eq.1",
                          "id=in.1,2", "x;drop=eq.1", "=eq.1"}) {
    EXPECT_FALSE(parse_filter(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

// Record values are compared through their text form, so the number 2 matches "2", 1.5 matches
// "1.5" and true matches "true". A missing column never matches, and null fails every comparison,
// including eq.null and neq.
TEST(RealtimeFilters, ComparesRecordValuesByTheirText) {
  std::string why;
  struct Case {
    const char* filter;
    json record;
    bool expected;
  } cases[] = {
      {"board_id=eq.b1", {{"board_id", "b1"}}, true},
      {"board_id=eq.b1", {{"board_id", "b2"}}, false},
      {"board_id=eq.b1", {{"other", "b1"}}, false},
      {"position=eq.2", {{"position", 2}}, true},
      {"position=eq.1.5", {{"position", 1.5}}, true},
      {"pinned=eq.true", {{"pinned", true}}, true},
      {"board_id=neq.b1", {{"board_id", "b2"}}, true},
      {"board_id=neq.b1", {{"board_id", nullptr}}, false},  // null passes no comparison
      {"board_id=eq.null", {{"board_id", nullptr}}, false},
      {"kind=in.(logo,wall)", {{"kind", "wall"}}, true},
      {"kind=in.(logo,wall)", {{"kind", "file"}}, false},
  };
  for (auto& c : cases) {
    auto f = parse_filter(c.filter, &why);
    ASSERT_TRUE(f) << c.filter;
    EXPECT_EQ(filter_matches(*f, c.record), c.expected) << c.filter << " " << c.record;
  }
}

TEST(RealtimeBindings, ReadsTheJoinConfigAndEchoesTheClientsValues) {
  auto payload = json::parse(R"({"config":{"broadcast":{"self":false},"postgres_changes":[
      {"event":"*","schema":"public","table":"tasks","filter":"board_id=eq.b1"},
      {"event":"INSERT","schema":"public","table":"task_labels"},
      {"event":"DELETE","schema":"public"}]},"access_token":"t"})");
  std::string why;
  // The first binding takes the given id, 10. Filter and table_field echo the client's JSON values
  // and are null when absent, while a binding with no table has an empty table name.
  auto b = parse_bindings(payload, 10, &why);
  ASSERT_TRUE(b) << why;
  ASSERT_EQ(b->size(), 3u);
  EXPECT_EQ((*b)[0].id, 10);
  EXPECT_EQ((*b)[0].filter, "board_id=eq.b1");
  EXPECT_TRUE((*b)[1].filter.is_null());
  EXPECT_EQ((*b)[1].table_field, "task_labels");
  EXPECT_TRUE((*b)[2].table.empty());
  EXPECT_TRUE((*b)[2].table_field.is_null());

  // A config without postgres_changes, or a payload without config, gives an empty list rather
  // than a refusal.
  EXPECT_TRUE(parse_bindings(json::parse(R"({"config":{}})"), 1, &why)->empty());
  EXPECT_TRUE(parse_bindings(json::object(), 1, &why)->empty());
}

TEST(RealtimeBindings, RefusesWhatTheFeedCannotServe) {
  // Refused, in order: a non-array list, a missing event, TRUNCATE, the auth schema, schema "*", a
  // malformed table name, a filter with no table, and an unsupported operator.
  const char* bad[] = {
      R"({"config":{"postgres_changes":{"event":"*"}}})",
      R"({"config":{"postgres_changes":[{"schema":"public","table":"t"}]}})",
      R"({"config":{"postgres_changes":[{"event":"TRUNCATE","schema":"public","table":"t"}]}})",
      R"({"config":{"postgres_changes":[{"event":"*","schema":"auth","table":"users"}]}})",
      R"({"config":{"postgres_changes":[{"event":"*","schema":"*"}]}})",
      R"({"config":{"postgres_changes":[{"event":"*","schema":"public","table":"t; drop"}]}})",
      R"({"config":{"postgres_changes":[{"event":"*","schema":"public","filter":"id=eq.1"}]}})",
      R"({"config":{"postgres_changes":[{"event":"*","schema":"public","table":"t","filter":"id=like.1"}]}})",
  };
  for (auto text : bad) {
    std::string why;
    EXPECT_FALSE(parse_bindings(json::parse(text), 1, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(RealtimeMatching, KindTableAndFilterDecide) {
  std::string why;
  auto bindings = *parse_bindings(json::parse(R"({"config":{"postgres_changes":[
      {"event":"*","schema":"public","table":"tasks","filter":"board_id=eq.b1"},
      {"event":"delete","schema":"public","table":"tasks"},
      {"event":"*","schema":"public"}]}})"),
                                  1, &why);
  auto change = [](const char* type, json rec, json old) {
    Change c;
    c.schema = "public";
    c.table = "tasks";
    c.type = type;
    c.record = std::move(rec);
    c.old_record = std::move(old);
    return c;
  };
  json on_b1 = {{"board_id", "b1"}}, on_b2 = {{"board_id", "b2"}};
  // Binding 0 is tasks filtered to board b1. An INSERT is judged by its new record.
  EXPECT_TRUE(matches(bindings[0], change("INSERT", on_b1, {})));
  EXPECT_FALSE(matches(bindings[0], change("INSERT", on_b2, {})));
  // A card moving from b1 to b2 concerns the b1 board as well.
  EXPECT_TRUE(matches(bindings[0], change("UPDATE", on_b2, on_b1)));
  EXPECT_TRUE(matches(bindings[0], change("DELETE", {}, on_b1)));
  EXPECT_FALSE(matches(bindings[0], change("DELETE", {}, on_b2)));
  // Event names are matched without regard to case.
  EXPECT_TRUE(matches(bindings[1], change("DELETE", {}, on_b2)));
  EXPECT_FALSE(matches(bindings[1], change("INSERT", on_b2, {})));
  // Binding 2 names no table, so it takes any table in public with any event.
  EXPECT_TRUE(matches(bindings[2], change("UPDATE", on_b2, on_b2)));

  auto other = change("INSERT", on_b1, {});
  other.table = "board_columns";
  EXPECT_FALSE(matches(bindings[0], other));
  EXPECT_TRUE(matches(bindings[2], other));
}

TEST(RealtimeMatching, PayloadCarriesWhatTheClientReads) {
  Change c;
  c.schema = "public";
  c.table = "tasks";
  c.type = "UPDATE";
  c.commit_timestamp = "2025-01-02T03:04:05.000006Z";
  json cols = json::parse(R"([{"name":"id","type":"uuid"}])");
  // Arguments: binding ids, the change, its column list, then the record and old record to show,
  // which may already be trimmed for the reader.
  auto p = change_payload({3, 4}, c, cols, {{"id", "n"}}, {{"id", "o"}});
  EXPECT_EQ(p["ids"], json::parse("[3,4]"));
  EXPECT_EQ(p["data"]["type"], "UPDATE");
  EXPECT_EQ(p["data"]["record"]["id"], "n");
  EXPECT_EQ(p["data"]["old_record"]["id"], "o");
  EXPECT_EQ(p["data"]["columns"], cols);
  EXPECT_EQ(p["data"]["commit_timestamp"], c.commit_timestamp);

  c.type = "INSERT";
  // An INSERT payload carries no old_record and a DELETE payload carries no record, even when
  // empty objects are passed.
  EXPECT_FALSE(change_payload({1}, c, cols, {}, {})["data"].contains("old_record"));
  c.type = "DELETE";
  EXPECT_FALSE(change_payload({1}, c, cols, {}, {})["data"].contains("record"));
}
