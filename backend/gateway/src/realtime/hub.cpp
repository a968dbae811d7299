/*
 * Keeps a mutex-guarded map of connections, each holding its joined channels by topic, and
 * delivers captured row changes to them. Sessions register a socket with connect, join topics with
 * subscribe, which queues the join reply under the same lock, and swap tokens with set_identity;
 * dispatch and tick work on that same map. dispatch copies the matching targets while holding the
 * lock, then asks Visibility outside it, possibly on several threads, which identities may read
 * each row image, and sends records cut down to the granted columns. tick ends channels whose
 * token expired and closes connections silent past the idle limit.
 */
#include "realtime/hub.hpp"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "core/log.hpp"

namespace vemra::realtime {

namespace {

using json = nlohmann::json;

// The row cut down to the columns the subscriber may read.
json only_columns(const json& row, const json& columns) {
  json out = json::object();
  if (!row.is_object()) return out;
  // Each column entry is an object carrying a name; row keys not listed are dropped, and a listed
  // name the row lacks is simply absent from the result.
  for (auto& c : columns) {
    auto name = c.value("name", std::string());
    auto it = row.find(name);
    if (it != row.end()) out[name] = *it;
  }
  return out;
}

}  // namespace

// The key is built on first use and cached in the mutable group_, so later calls, including those
// made by dispatch under the hub lock, return it without parsing again.
const std::string& Identity::group_key() const {
  if (group_.empty()) {
    json claims = json::parse(claims_text, nullptr, false);
    if (claims.is_object()) {
      claims.erase("exp");
      claims.erase("iat");
      claims.erase("nbf");
    }
    // With nlohmann's default object type the dump has sorted keys, so key order never splits a
    // group. For example, the claims {"sub":"u1","exp":100} and {"exp":200,"sub":"u1"} under role
    // authenticated both give the key authenticated, a newline, then {"sub":"u1"}.
    group_ = role + "\n" + claims.dump();
  }
  return group_;
}

Identity Identity::from_claims(std::string role, const json& claims) {
  Identity id;
  id.role = std::move(role);
  id.claims_text = claims.dump();
  // A fractional exp is truncated toward zero; a missing or non-numeric exp leaves 0, which tick
  // treats as never expiring.
  if (auto exp = claims.find("exp"); exp != claims.end() && exp->is_number())
    id.expires_at = static_cast<std::int64_t>(exp->get<double>());
  id.group_key();  // worked out once here, not for every change
  return id;
}

std::string system_message(const std::string& topic, const std::optional<std::string>& join_ref,
                           std::string_view status, std::string_view message,
                           std::string_view extension) {
  Message m;
  m.join_ref = join_ref;
  m.topic = topic;
  m.event = "system";
  // A topic such as "realtime:room1" is reported as channel "room1", since 9 is the length of the
  // prefix; any other topic is reported unchanged.
  m.payload = {{"channel", topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic},
               {"extension", extension},
               {"message", message},
               {"status", status}};
  return encode(m);
}

std::uint64_t Hub::connect(std::shared_ptr<http::WebSocket> socket) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow, so a disconnected id is never handed out again.
  auto id = next_id_++;
  connections_[id] = Connection{std::move(socket), {}, std::chrono::steady_clock::now()};
  return id;
}

void Hub::disconnect(std::uint64_t conn) {
  std::lock_guard lock(mutex_);
  connections_.erase(conn);
}

void Hub::touch(std::uint64_t conn, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (auto it = connections_.find(conn); it != connections_.end()) it->second.last_seen = now;
}

bool Hub::subscribe(std::uint64_t conn, const std::string& topic,
                    std::optional<std::string> join_ref, std::vector<Binding> bindings,
                    Identity identity, const std::string& reply) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  if (it == connections_.end()) return false;
  auto& channels = it->second.channels;
  // A re-join of a topic already held replaces it even at the limit; only a new topic counts
  // against channels_per_connection.
  if (!channels.count(topic) && channels.size() >= limits_.channels_per_connection) return false;
  channels[topic] = Channel{std::move(join_ref), std::move(bindings), std::move(identity)};
  // The reply is queued while the lock is held; dispatch collects its targets under the same lock,
  // so it cannot queue an event for this channel ahead of the reply.
  it->second.socket->send(reply);
  return true;
}

bool Hub::unsubscribe(std::uint64_t conn, const std::string& topic) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  // False both when the connection is gone and when the topic was never joined.
  return it != connections_.end() && it->second.channels.erase(topic) > 0;
}

bool Hub::has_channel(std::uint64_t conn, const std::string& topic) const {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  return it != connections_.end() && it->second.channels.count(topic) > 0;
}

std::optional<std::string> Hub::join_ref(std::uint64_t conn, const std::string& topic) const {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  if (it == connections_.end()) return std::nullopt;
  auto ch = it->second.channels.find(topic);
  if (ch == it->second.channels.end()) return std::nullopt;
  return ch->second.join_ref;
}

bool Hub::set_identity(std::uint64_t conn, const std::string& topic, Identity identity) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  if (it == connections_.end()) return false;
  auto ch = it->second.channels.find(topic);
  if (ch == it->second.channels.end()) return false;
  // Only the identity changes; bindings and join_ref stay, and the next tick checks the new
  // expires_at.
  ch->second.identity = std::move(identity);
  return true;
}

void Hub::dispatch(const std::vector<Change>& changes) {
  struct Target {
    std::shared_ptr<http::WebSocket> socket;
    std::string topic;
    std::optional<std::string> join_ref;
    std::vector<int> ids;
    std::size_t group;
    std::size_t change;
  };
  std::vector<Target> targets;
  std::vector<Identity> identities;
  {
    // Maps each group key to its index in identities, so subscribers sharing role and claims are
    // judged once per batch. For example, three channels differing only in exp share index 0 and
    // the first one's identity.
    std::unordered_map<std::string, std::size_t> groups;
    std::lock_guard lock(mutex_);
    for (std::size_t ci = 0; ci < changes.size(); ++ci) {
      // Targets are pushed with the change index as the outer loop, so within one identity group
      // events go out in batch order.
      for (auto& [id, conn] : connections_) {
        for (auto& [topic, channel] : conn.channels) {
          std::vector<int> ids;
          for (auto& b : channel.bindings)
            if (matches(b, changes[ci])) ids.push_back(b.id);
          if (ids.empty()) continue;
          auto [g, added] = groups.emplace(channel.identity.group_key(), identities.size());
          if (added) identities.push_back(channel.identity);
          targets.push_back(
              Target{conn.socket, topic, channel.join_ref, std::move(ids), g->second, ci});
        }
      }
    }
  }
  // When no binding matched, the row rules are never asked.
  if (targets.empty()) return;

  // The images to judge, per table: each change's new row (INSERT, UPDATE) and old row
  // (UPDATE, DELETE).
  struct TableImages {
    const Change* first;
    std::vector<const json*> images;
    std::vector<std::pair<std::size_t, bool>> owner;  // change, is the new row
  };
  std::vector<TableImages> tables;
  std::vector<bool> grouped(changes.size(), false);
  // Changes are grouped by schema and table, in the order each table first appears. For example,
  // the batch [INSERT a, UPDATE b, DELETE a] yields table a with images (change 0 new, change 2
  // old) and table b with (change 1 new, change 1 old).
  for (std::size_t first = 0; first < changes.size(); ++first) {
    if (grouped[first]) continue;
    TableImages t{&changes[first], {}, {}};
    for (std::size_t ci = first; ci < changes.size(); ++ci) {
      auto& c = changes[ci];
      if (grouped[ci] || c.schema != t.first->schema || c.table != t.first->table) continue;
      grouped[ci] = true;
      if (c.type != "DELETE") t.images.push_back(&c.record), t.owner.emplace_back(ci, true);
      if (c.type != "INSERT") t.images.push_back(&c.old_record), t.owner.emplace_back(ci, false);
    }
    tables.push_back(std::move(t));
  }

  // Subscribers are judged a few identities at a time, and each group is served as soon as its
  // answer is in: with many subscribers the first ones need not wait for the last.
  using Columns = std::shared_ptr<const json>;
  // Indexed [change][identity]; a null entry means that identity may not read that image. Each
  // worker writes only its own identity range, so the workers share these vectors without a lock.
  std::vector<std::vector<Columns>> new_cols(changes.size()), old_cols(changes.size());
  for (std::size_t ci = 0; ci < changes.size(); ++ci) {
    new_cols[ci].assign(identities.size(), nullptr);
    old_cols[ci].assign(identities.size(), nullptr);
  }
  auto judge_and_send = [&](std::size_t from, std::size_t to) {
    std::vector<const Identity*> asked;
    for (std::size_t i = from; i < to; ++i) asked.push_back(&identities[i]);
    for (auto& t : tables) {
      auto grants = visibility_.visible(t.first->schema, t.first->table, t.images, asked);
      // Grants come back per image, in the order of t.images, and g.identity is relative to asked,
      // hence the offset from.
      for (std::size_t k = 0; k < grants.size() && k < t.owner.size(); ++k) {
        auto [ci, is_new] = t.owner[k];
        for (auto& g : grants[k])
          if (g.identity < asked.size()) (is_new ? new_cols : old_cols)[ci][from + g.identity] = g.columns;
      }
    }
    for (auto& t : targets) {
      if (t.group < from || t.group >= to) continue;
      auto& change = changes[t.change];
      // A DELETE is judged by the old row, every other change by the new row; a target without a
      // grant gets nothing.
      const Columns& columns = change.type == "DELETE" ? old_cols[t.change][t.group]
                                                       : new_cols[t.change][t.group];
      if (!columns) continue;
      json record = change.type == "DELETE" ? json::object() : only_columns(change.record, *columns);
      // The previous values only go to those who could read the row before the change, too.
      const Columns& before = old_cols[t.change][t.group];
      json old_record = before ? only_columns(change.old_record, *before) : json::object();
      Message m;
      m.join_ref = t.join_ref;
      m.topic = t.topic;
      m.event = "postgres_changes";
      m.payload = change_payload(t.ids, change, *columns, record, old_record);
      t.socket->send(encode(m));
    }
  };
  // Groups of subscribers are judged side by side (each group's identities are its own, so the
  // workers never touch the same entries), each worker taking every n-th group.
  std::size_t per = std::max<std::size_t>(1, limits_.identities_per_check);
  // For example, 20 identities with 8 per check give 3 groups; with parallel_checks 2 there are 2
  // workers, worker 0 taking identities 0–7 and 16–19 and worker 1 taking 8–15.
  std::size_t groups = (identities.size() + per - 1) / per;
  std::size_t workers = std::max<std::size_t>(1, std::min(limits_.parallel_checks, groups));
  auto work = [&](std::size_t worker) {
    for (std::size_t g = worker; g < groups; g += workers) {
      try {
        judge_and_send(g * per, std::min(identities.size(), (g + 1) * per));
      } catch (const std::exception& e) {
        log::error(std::string("realtime: delivering a change failed: ") + e.what());
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work, w);
  // The calling thread acts as worker 0, and the joins keep every local captured by reference
  // alive until all helpers finish.
  work(0);
  for (auto& h : helpers) h.join();
}

void Hub::tick(std::int64_t now_unix, std::chrono::steady_clock::time_point now) {
  std::vector<std::pair<std::shared_ptr<http::WebSocket>, std::string>> notices;
  std::vector<std::shared_ptr<http::WebSocket>> silent;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, conn] : connections_) {
      // A silent connection is closed without its channels being checked for expiry; it stays in
      // the map until the session disconnects.
      if (now - conn.last_seen > limits_.idle) {
        silent.push_back(conn.socket);
        continue;
      }
      for (auto it = conn.channels.begin(); it != conn.channels.end();) {
        auto& ch = it->second;
        // An exp equal to the current second already counts as expired: with exp 1000 and now_unix
        // 1000 the channel is ended.
        if (ch.identity.expires_at != 0 && ch.identity.expires_at <= now_unix) {
          notices.emplace_back(conn.socket,
                               system_message(it->first, ch.join_ref, "error",
                                              "Token has expired; refresh the session to keep "
                                              "receiving changes"));
          Message close;
          close.join_ref = ch.join_ref;
          close.topic = it->first;
          close.event = "phx_close";
          // The client gets the system error first and then phx_close for the same topic, both
          // queued after the lock is released.
          notices.emplace_back(conn.socket, encode(close));
          it = conn.channels.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  for (auto& [socket, text] : notices) socket->send(std::move(text));
  // The server reports the close through the session, which then disconnects from the hub.
  for (auto& socket : silent) socket->close(1000, "heartbeat timeout");
}

std::size_t Hub::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::size_t Hub::channel_count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Totals channels over all connections, so one connection joined to two topics counts twice.
  for (auto& [id, conn] : connections_) n += conn.channels.size();
  return n;
}

}  // namespace vemra::realtime
