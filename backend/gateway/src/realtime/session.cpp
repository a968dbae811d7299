/*
 * Serves one realtime websocket client: each incoming text is parsed as a protocol message and
 * routed to a heartbeat answer, a join, a leave or a token update, and any other event is refused.
 * Channel state lives in the hub under the id the constructor gets from hub_.connect, so every hub
 * call here names that id plus a topic. Before the hub takes a subscription, a join checks the
 * topic, the token, and each binding's table and filter column against the feed. The hub
 * registration is dropped once, by on_close or, if that never ran, by the destructor.
 */
#include "realtime/session.hpp"

#include <algorithm>

#include "core/log.hpp"

namespace vemra::realtime {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxTopic = 255;

}  // namespace

Session::Session(Hub& hub, Feed& feed, TokenChecker check, std::shared_ptr<http::WebSocket> socket,
                 std::optional<std::string> connection_token)
    : hub_(hub), feed_(feed), check_(std::move(check)), socket_(std::move(socket)),
      connection_token_(std::move(connection_token)), id_(hub_.connect(socket_)) {}

Session::~Session() {
  // closed_ is set by on_close, which has already disconnected; this keeps the hub from getting a
  // second disconnect for the same id.
  if (!closed_) hub_.disconnect(id_);
}

void Session::send(const Message& m) { socket_->send(encode(m)); }

void Session::on_message(std::string text) {
  hub_.touch(id_);
  auto parsed = parse_message(text);
  if (!parsed) return;  // not a message of this protocol: nothing to answer to
  const Message& m = *parsed;
  if (m.topic == "phoenix") {
    if (m.event == "heartbeat") send(reply(m, "ok", json::object()));
    return;
  }
  if (m.event == "phx_join") return join(m);
  if (m.event == "phx_leave") return leave(m);
  if (m.event == "access_token") return access_token(m);
  // Events without a ref get no reply at all.
  if (!m.ref) return;
  if (!hub_.has_channel(id_, m.topic)) {
    send(reply(m, "error", {{"reason", "unmatched topic"}}));
  } else {
    // Broadcast and presence are not part of this feed.
    send(reply(m, "error", {{"reason", "unsupported event " + m.event}}));
  }
}

void Session::join(const Message& m) {
  auto refuse = [&](const std::string& why) { send(reply(m, "error", {{"reason", why}})); };
  if (m.topic.rfind("realtime:", 0) != 0 || m.topic.size() > kMaxTopic)
    return refuse("topic must start with realtime: and be at most 255 characters");

  // The join's own access_token, when it is a string, replaces the connection's token; with
  // neither, the checker is called with nullopt.
  std::optional<std::string> token = connection_token_;
  if (auto t = m.payload.find("access_token"); t != m.payload.end() && t->is_string())
    token = t->get<std::string>();
  auto checked = check_(token);
  if (!checked.identity) return refuse(checked.error);

  if (auto config = m.payload.find("config"); config != m.payload.end() && config->is_object()) {
    if (config->value("private", false) == true)
      return refuse("private channels are not offered by this server");
  }

  std::string why;
  auto bindings = parse_bindings(m.payload, 1, &why);
  if (!bindings) return refuse(why);
  json answered = json::array();
  for (auto& b : *bindings) {
    if (!b.table.empty()) {
      auto columns = feed_.columns(b.schema, b.table);
      if (!columns)
        return refuse("Unable to subscribe to changes with given parameters: the table " +
                      b.schema + "." + b.table + " is not on the change feed");
      if (b.parsed &&
          std::find(columns->begin(), columns->end(), b.parsed->column) == columns->end())
        return refuse("Unable to subscribe to changes with given parameters: the table " +
                      b.schema + "." + b.table + " has no column " + b.parsed->column);
    }
    answered.push_back({{"id", b.id},
                        {"event", b.event},
                        {"schema", b.schema},
                        {"table", b.table_field},
                        {"filter", b.filter}});
  }
  // Read before the bindings are moved into the hub, because a moved-from vector no longer tells
  // reliably whether any were given.
  bool any = !bindings->empty();
  std::string answer = encode(reply(m, "ok", {{"postgres_changes", answered}}));
  // The ok reply is encoded here but handed to the hub rather than sent by this method; the
  // Subscribed message follows only when the hub accepted and at least one binding exists.
  if (!hub_.subscribe(id_, m.topic, m.join_ref, std::move(*bindings), *checked.identity, answer))
    return refuse("too many channels on one connection");
  if (any)
    socket_->send(system_message(m.topic, m.join_ref, "ok", "Subscribed to PostgreSQL"));
}

void Session::leave(const Message& m) {
  hub_.unsubscribe(id_, m.topic);
  send(reply(m, "ok", json::object()));
}

void Session::access_token(const Message& m) {
  auto t = m.payload.find("access_token");
  if (!hub_.has_channel(id_, m.topic) || t == m.payload.end() || !t->is_string()) {
    if (m.ref) send(reply(m, "error", {{"reason", "unmatched topic or missing access_token"}}));
    return;
  }
  auto checked = check_(t->get<std::string>());
  if (checked.identity) {
    hub_.set_identity(id_, m.topic, *checked.identity);
    if (m.ref) send(reply(m, "ok", json::object()));
    return;
  }
  // A token that no longer holds ends the channel; the client learns why and that it closed.
  auto join_ref = hub_.join_ref(id_, m.topic);
  hub_.unsubscribe(id_, m.topic);
  socket_->send(system_message(m.topic, join_ref, "error", checked.error));
  Message close;
  close.join_ref = join_ref;
  close.topic = m.topic;
  close.event = "phx_close";
  send(close);
}

void Session::on_close() {
  closed_ = true;
  hub_.disconnect(id_);
}

}  // namespace vemra::realtime
