/*
 * Parses and encodes Phoenix channel messages, turns the postgres_changes entries of a join
 * payload into bindings with parsed filters, and decides whether a captured change matches a
 * binding. parse_message accepts both the array and the object form and reduces refs to optional
 * text, while encode always writes the array form. parse_bindings checks each entry and runs
 * parse_filter on its filter; matches later applies schema, table, event kind and filter through
 * filter_text, and change_payload builds the event body the hub sends.
 */
#include "realtime/protocol.hpp"

#include <algorithm>
#include <cctype>

#include "http/message.hpp"

namespace vemra::realtime {

namespace {

using json = nlohmann::json;

// The outer nullopt rejects the message; an empty inner value is a null ref. An integer 7 becomes
// "7", while 7.5 or true is rejected.
std::optional<std::optional<std::string>> ref_field(const json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.get<std::string>()};
  // Some clients send numeric refs; they are echoed back as text.
  if (v.is_number_integer()) return std::optional<std::string>{std::to_string(v.get<long long>())};
  return std::nullopt;
}

json ref_json(const std::optional<std::string>& r) { return r ? json(*r) : json(nullptr); }

bool is_identifier(std::string_view s) {
  // The first character must be an ASCII letter or underscore and the rest letters, digits or
  // underscores: "user_id" passes, "1col" and "a-b" fail.
  if (s.empty() || s.size() > 63) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string upper(std::string s) {
  // Used so event names compare case-insensitively: "insert" becomes "INSERT".
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<Message> parse_message(std::string_view text) {
  json j = http::parse_client_json(text);
  Message m;
  if (j.is_array()) {
    if (j.size() != 5) return std::nullopt;
    auto jr = ref_field(j[0]);
    auto r = ref_field(j[1]);
    if (!jr || !r || !j[2].is_string() || !j[3].is_string()) return std::nullopt;
    m.join_ref = *jr;
    m.ref = *r;
    m.topic = j[2].get<std::string>();
    m.event = j[3].get<std::string>();
    m.payload = std::move(j[4]);
  } else if (j.is_object()) {
    auto topic = j.find("topic");
    auto event = j.find("event");
    if (topic == j.end() || event == j.end() || !topic->is_string() || !event->is_string())
      return std::nullopt;
    // In the object form a missing join_ref or ref counts as null.
    auto jr = ref_field(j.value("join_ref", json(nullptr)));
    auto r = ref_field(j.value("ref", json(nullptr)));
    if (!jr || !r) return std::nullopt;
    m.join_ref = *jr;
    m.ref = *r;
    m.topic = topic->get<std::string>();
    m.event = event->get<std::string>();
    m.payload = j.value("payload", json::object());
  } else {
    return std::nullopt;
  }
  // A null payload becomes an empty object; any other non-object payload rejects the whole
  // message.
  if (m.payload.is_null()) m.payload = json::object();
  if (!m.payload.is_object()) return std::nullopt;
  return m;
}

std::string encode(const Message& m) {
  json j = json::array({ref_json(m.join_ref), ref_json(m.ref), m.topic, m.event, m.payload});
  // Strings holding invalid UTF-8 are written with replacement characters instead of making dump
  // throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Message reply(const Message& to, std::string_view status, json response) {
  Message r;
  r.join_ref = to.join_ref;
  r.ref = to.ref;
  r.topic = to.topic;
  r.event = "phx_reply";
  r.payload = {{"status", status}, {"response", std::move(response)}};
  return r;
}

std::optional<Filter> parse_filter(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Filter> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // The split is at the first '=' and then at the first '.' after it, so the value may hold both:
  // "price=eq.1.5" gives column price, op eq and value "1.5".
  auto eq = text.find('=');
  if (eq == std::string_view::npos) return fail("filter must look like column=eq.value");
  Filter f;
  f.column = std::string(text.substr(0, eq));
  if (!is_identifier(f.column)) return fail("filter names an invalid column");
  auto rest = text.substr(eq + 1);
  auto dot = rest.find('.');
  if (dot == std::string_view::npos) return fail("filter must look like column=eq.value");
  auto op = rest.substr(0, dot);
  auto value = rest.substr(dot + 1);
  if (op == "eq") {
    f.op = Filter::Op::eq;
    // eq and neq take the rest verbatim, even when it is empty.
    f.values.emplace_back(value);
  } else if (op == "neq") {
    f.op = Filter::Op::neq;
    f.values.emplace_back(value);
  } else if (op == "in") {
    f.op = Filter::Op::in;
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
      return fail("an in filter needs a list in parentheses");
    auto inner = value.substr(1, value.size() - 2);
    // Values are separated by commas; a value in double quotes may hold commas itself.
    std::string item;
    bool quoted = false;
    // Quotes toggle quoting and are dropped: (a,"b,c",d) gives a, "b,c" and d, and () gives one
    // empty value.
    for (char c : inner) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        f.values.push_back(std::move(item));
        item.clear();
      } else {
        item.push_back(c);
      }
    }
    if (quoted) return fail("an in filter has an unclosed quote");
    f.values.push_back(std::move(item));
    // The limit is checked only once the whole list has been split.
    if (f.values.size() > 100) return fail("an in filter takes at most 100 values");
  } else {
    return fail("filter operator must be eq, neq or in");
  }
  return f;
}

std::optional<std::string> filter_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  // Numbers go through dump, so 42 compares as "42" and 1.5 as "1.5"; strings compare by their raw
  // text.
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return value.dump();
}

bool filter_matches(const Filter& f, const json& record) {
  if (!record.is_object()) return false;
  auto it = record.find(f.column);
  if (it == record.end()) return false;
  auto text = filter_text(*it);
  // As in SQL, a null column passes no comparison.
  if (!text) return false;
  // The comparison is exact text; since a missing or null column returns false first, neq does not
  // match it either.
  bool found = std::find(f.values.begin(), f.values.end(), *text) != f.values.end();
  return f.op == Filter::Op::neq ? !found : found;
}

std::optional<std::vector<Binding>> parse_bindings(const json& join_payload, int first_id,
                                                   std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<Binding>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::vector<Binding> out;
  auto config = join_payload.find("config");
  // A join without config or postgres_changes succeeds with no bindings.
  if (config == join_payload.end() || !config->is_object()) return out;
  auto changes = config->find("postgres_changes");
  if (changes == config->end() || changes->is_null()) return out;
  if (!changes->is_array()) return fail("postgres_changes must be a list");
  if (changes->size() > 100) return fail("a channel takes at most 100 postgres_changes bindings");
  int id = first_id;
  for (auto& entry : *changes) {
    if (!entry.is_object()) return fail("each postgres_changes binding must be an object");
    Binding b;
    // Ids are consecutive in entry order: first_id 5 and three entries give 5, 6 and 7.
    b.id = id++;
    auto event = entry.find("event");
    if (event == entry.end() || !event->is_string())
      return fail("a postgres_changes binding needs an event");
    b.event = event->get<std::string>();
    auto kind = upper(b.event);
    if (kind != "*" && kind != "INSERT" && kind != "UPDATE" && kind != "DELETE")
      return fail("event must be *, INSERT, UPDATE or DELETE");
    auto schema = entry.find("schema");
    if (schema == entry.end() || !schema->is_string() || *schema != "public")
      return fail("only the schema public is on the change feed");
    b.schema = "public";
    auto table = entry.find("table");
    if (table != entry.end() && !table->is_null()) {
      if (!table->is_string()) return fail("table must be a table name");
      auto name = table->get<std::string>();
      if (name != "*" && !is_identifier(name)) return fail("table must be a table name");
      // "*" and an absent or null table both mean every table, while table_field keeps "*" or
      // stays null.
      b.table = name == "*" ? "" : name;
      // Echo exactly what the client sent: it compares the answer with its own bindings.
      b.table_field = *table;
    }
    auto filter = entry.find("filter");
    if (filter != entry.end() && !filter->is_null()) {
      if (!filter->is_string()) return fail("filter must be text");
      // A "*" table counts as no table here, so it cannot take a filter.
      if (b.table.empty()) return fail("a filter needs a table");
      std::string why;
      b.parsed = parse_filter(filter->get<std::string>(), &why);
      if (!b.parsed) return fail(why);
      b.filter = *filter;
    }
    out.push_back(std::move(b));
  }
  return out;
}

bool matches(const Binding& b, const Change& c) {
  if (c.schema != b.schema) return false;
  if (!b.table.empty() && c.table != b.table) return false;
  auto kind = upper(b.event);
  // Change types are compared with the uppercased event, so they must themselves be uppercase.
  if (kind != "*" && kind != c.type) return false;
  if (!b.parsed) return true;
  if (c.type == "INSERT") return filter_matches(*b.parsed, c.record);
  if (c.type == "DELETE") return filter_matches(*b.parsed, c.old_record);
  // For example, with filter board_id=eq.3, an update moving a row from board 3 to 4 matches
  // through its old row.
  return filter_matches(*b.parsed, c.record) || filter_matches(*b.parsed, c.old_record);
}

json change_payload(const std::vector<int>& ids, const Change& c, const json& columns,
                    const json& record, const json& old_record) {
  json data = {
      {"schema", c.schema},
      {"table", c.table},
      {"commit_timestamp", c.commit_timestamp},
      {"type", c.type},
      {"columns", columns},
      {"errors", nullptr},
  };
  // Which row keys appear follows the change type; errors is always null.
  if (c.type != "DELETE") data["record"] = record;
  if (c.type != "INSERT") data["old_record"] = old_record;
  return {{"ids", ids}, {"data", std::move(data)}};
}

}  // namespace vemra::realtime
