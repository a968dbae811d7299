// Who is subscribed to what, and the delivery of captured changes to them. Sessions add and
// remove channels from the worker threads; the capture thread calls dispatch() and tick(). Each
// event goes only to subscribers whose identity the row rules let read the row (Visibility),
// and only through WebSocket::send, which queues and never blocks: a slow client holds up
// nobody else.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/router.hpp"
#include "realtime/protocol.hpp"

namespace vemra::realtime {

// The database role and JWT claims a subscriber's rows are checked with.
struct Identity {
  std::string role = "anon";
  std::string claims_text = R"({"role":"anon"})";
  std::int64_t expires_at = 0;  // the token's exp; 0 when it has none (the publishable key)

  // Subscribers whose role and claims agree apart from the token's own timing are checked
  // once per change.
  const std::string& group_key() const;
  static Identity from_claims(std::string role, const nlohmann::json& claims);

 private:
  mutable std::string group_;
};

// Called from several threads at once when the hub's limits allow parallel checks.
class Visibility {
 public:
  struct Grant {
    std::size_t identity;                           // index into the identities asked about
    std::shared_ptr<const nlohmann::json> columns;  // [{name, type}] the identity may read
  };
  virtual ~Visibility() = default;
  // For each image (a row of schema.table as JSON), the identities that may read it.
  virtual std::vector<std::vector<Grant>> visible(
      const std::string& schema, const std::string& table,
      const std::vector<const nlohmann::json*>& images,
      const std::vector<const Identity*>& identities) = 0;
};

class Hub {
 public:
  struct Limits {
    std::size_t channels_per_connection = 100;
    std::chrono::seconds idle = std::chrono::seconds(90);  // no message at all, heartbeats included
    std::size_t identities_per_check = 8;  // subscribers judged per round trip to the database
    std::size_t parallel_checks = 1;       // such round trips in flight at once
  };

  explicit Hub(Visibility& visibility) : Hub(visibility, Limits{}) {}
  Hub(Visibility& visibility, Limits limits) : visibility_(visibility), limits_(limits) {}

  std::uint64_t connect(std::shared_ptr<http::WebSocket> socket);
  void disconnect(std::uint64_t conn);
  // Any message from the client keeps the connection alive.
  void touch(std::uint64_t conn,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  // Joins (or re-joins) `topic` and queues `reply` to the client in the same step, so that no
  // event of the new subscription can overtake the answer to the join. False (and nothing
  // queued) when the connection has too many channels or is gone.
  bool subscribe(std::uint64_t conn, const std::string& topic, std::optional<std::string> join_ref,
                 std::vector<Binding> bindings, Identity identity, const std::string& reply);
  bool unsubscribe(std::uint64_t conn, const std::string& topic);
  bool has_channel(std::uint64_t conn, const std::string& topic) const;
  std::optional<std::string> join_ref(std::uint64_t conn, const std::string& topic) const;
  // A refreshed access token for a joined channel.
  bool set_identity(std::uint64_t conn, const std::string& topic, Identity identity);

  // Delivers changes, in order, to every matching subscriber allowed to read them. The row
  // rules are asked per table of the batch, for all its images and a few subscribers at once.
  void dispatch(const std::vector<Change>& changes);
  void dispatch(const Change& change) { dispatch(std::vector<Change>{change}); }
  // Housekeeping, about once a second: ends channels whose token expired (telling the client)
  // and closes connections that went silent.
  void tick(std::int64_t now_unix, std::chrono::steady_clock::time_point now);

  std::size_t connection_count() const;
  std::size_t channel_count() const;

 private:
  struct Channel {
    std::optional<std::string> join_ref;
    std::vector<Binding> bindings;
    Identity identity;
  };
  struct Connection {
    std::shared_ptr<http::WebSocket> socket;
    std::map<std::string, Channel> channels;  // by topic
    std::chrono::steady_clock::time_point last_seen;
  };

  Visibility& visibility_;
  Limits limits_;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Connection> connections_;
};

// Builds a `system` message as the service sends them to one channel.
std::string system_message(const std::string& topic, const std::optional<std::string>& join_ref,
                           std::string_view status, std::string_view message,
                           std::string_view extension = "postgres_changes");

}  // namespace vemra::realtime
