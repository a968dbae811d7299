// The channel protocol the official client speaks over /realtime/v1/websocket: Phoenix-style
// messages ([join_ref, ref, topic, event, payload] in serializer version 2, an object in 1),
// the postgres_changes bindings a join asks for, and the rule that decides whether a row change
// matches a binding. No I/O here: the session and the hub build on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemra::realtime {

struct Message {
  std::optional<std::string> join_ref;
  std::optional<std::string> ref;
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
};

// nullopt for anything that is not a well-formed message (wrong shape, wrong types).
std::optional<Message> parse_message(std::string_view text);
// Always the array form; the client decodes both forms the same way.
std::string encode(const Message& m);

Message reply(const Message& to, std::string_view status, nlohmann::json response);

// A row filter of a binding: `column=op.value`; values of `in` are `(a,b,c)`.
struct Filter {
  enum class Op { eq, neq, in };
  std::string column;
  Op op = Op::eq;
  std::vector<std::string> values;
};

// nullopt with `error` set when the text is not a filter this server understands.
std::optional<Filter> parse_filter(std::string_view text, std::string* error);

// Text form of a record value for filter comparison (PostgreSQL's own text for numbers,
// booleans as true/false; null never matches).
std::optional<std::string> filter_text(const nlohmann::json& value);
bool filter_matches(const Filter& f, const nlohmann::json& record);

struct Binding {
  int id = 0;              // answered to the client, echoed in every event it receives
  std::string event;       // "*", "INSERT", "UPDATE" or "DELETE"
  std::string schema;      // always "public" here
  std::string table;       // empty: every table of the schema on the feed
  nlohmann::json table_field;  // the client's table value, echoed back unchanged (or null)
  nlohmann::json filter;   // the client's filter text, or null; echoed back unchanged
  std::optional<Filter> parsed;
};

// Reads config.postgres_changes of a join payload. Any entry this server cannot serve makes
// the whole join fail with `error` (a sentence for the client). Tables and filter columns are
// checked later against the feed's catalogue.
std::optional<std::vector<Binding>> parse_bindings(const nlohmann::json& join_payload,
                                                   int first_id, std::string* error);

// A captured row change, as the capture trigger recorded it.
struct Change {
  std::int64_t id = 0;
  std::string schema;
  std::string table;
  std::string type;  // INSERT, UPDATE or DELETE
  nlohmann::json record = nlohmann::json::object();      // new row (INSERT, UPDATE)
  nlohmann::json old_record = nlohmann::json::object();  // old row (UPDATE, DELETE)
  std::string commit_timestamp;                            // ISO-8601, UTC
};

// Whether the change is of the binding's table and kind and passes its filter. An UPDATE
// matches when either the new or the old row passes, so a row that leaves a filtered set (a
// card moved to another board) is noticed on both sides.
bool matches(const Binding& b, const Change& c);

// The payload of a postgres_changes event for the given binding ids; `columns` is the list of
// {name, type} the subscriber may read and `record`/`old_record` are already cut down to them.
nlohmann::json change_payload(const std::vector<int>& ids, const Change& c,
                              const nlohmann::json& columns, const nlohmann::json& record,
                              const nlohmann::json& old_record);

}  // namespace vemra::realtime
