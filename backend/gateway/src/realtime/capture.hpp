// The database side of the feed: one thread with its own connection that LISTENs for the
// capture trigger's notifications, takes the committed changes, asks the row rules who may see
// them and hands them to the hub. The same thread runs the hub's housekeeping. If the database
// connection drops, it reconnects; changes made meanwhile are not replayed (clients reload on
// their next event, as after any reconnection of their own).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "realtime/hub.hpp"
#include "realtime/session.hpp"

struct pg_conn;

namespace vemra::db {
class Pool;
class Connection;
}

namespace vemra::realtime {

class Capture : public Visibility {
 public:
  // `conninfo` and `password` reach the database as the gateway's login; `check_connections`
  // is how many row-rule checks may run at once.
  Capture(std::string conninfo, std::string password, std::size_t check_connections = 1);
  ~Capture() override;

  void start(Hub& hub);
  void stop();

  // Runs the table's row rule as each identity (its role and claims set in turn) over all
  // images at once, in one round trip; the rule's text comes from vemra_realtime.read_rule
  // and runs as a prepared statement. Safe to call from several threads.
  std::vector<std::vector<Grant>> visible(const std::string& schema, const std::string& table,
                                          const std::vector<const nlohmann::json*>& images,
                                          const std::vector<const Identity*>& identities) override;

 private:
  struct Rule {
    std::string sql;  // empty: the role reads nothing of the table
    std::shared_ptr<const nlohmann::json> columns;
    std::chrono::steady_clock::time_point loaded;
  };
  void run();
  bool connect();
  void disconnect();
  std::vector<Change> take(const std::vector<std::int64_t>& ids);
  bool exec(const char* sql);
  std::unique_ptr<db::Connection> acquire_check();
  void release_check(std::unique_ptr<db::Connection> c);
  Rule rule(db::Connection& c, const std::string& schema, const std::string& table,
            const std::string& role);

  std::string conninfo_, password_;
  pg_conn* conn_ = nullptr;  // LISTEN and reading changes (the capture thread's own)
  // Connections for the row-rule checks, one per check in flight.
  std::mutex checks_mutex_;
  std::condition_variable check_returned_;
  std::vector<std::unique_ptr<db::Connection>> idle_checks_;
  std::size_t open_checks_ = 0;
  std::size_t max_checks_;
  std::mutex rules_mutex_;
  std::unordered_map<std::string, Rule> rules_;
  Hub* hub_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int wake_[2] = {-1, -1};  // a pipe that interrupts the wait on stop()
};

// Tables on the feed, read from the database and kept for a moment (joins come in bursts when
// a client reconnects with many channels).
class PgFeed : public Feed {
 public:
  explicit PgFeed(db::Pool& pool) : pool_(pool) {}
  std::optional<std::vector<std::string>> columns(const std::string& schema,
                                                  const std::string& table) override;

 private:
  db::Pool& pool_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point loaded_{};
  std::vector<std::pair<std::string, std::vector<std::string>>> tables_;  // "schema.table"
};

}  // namespace vemra::realtime
