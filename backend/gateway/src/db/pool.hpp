// libpq connections and a fixed-size pool of them. Statements are sent in pipeline mode, so a
// whole transaction (role and claims, the statements, the commit) costs one round trip, and
// each distinct statement text is prepared once per connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vemra::db {

using Params = std::vector<std::optional<std::string>>;

struct Statement {
  std::string sql;
  Params params;
};

// An error reported by PostgreSQL (or by the connection, with sqlstate 08xxx).
class Error : public std::runtime_error {
 public:
  Error(std::string sqlstate, std::string message, std::string detail = {}, std::string hint = {})
      : std::runtime_error(message), sqlstate(std::move(sqlstate)), message(std::move(message)),
        detail(std::move(detail)), hint(std::move(hint)) {}
  std::string sqlstate, message, detail, hint;
};

class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r);
  int rows() const;
  int columns() const;
  bool is_null(int row, int col) const;
  std::string_view get(int row, int col) const;
  std::optional<std::string> optional(int row, int col) const;
  std::string column_name(int col) const;
  long affected() const;  // rows touched by INSERT/UPDATE/DELETE

 private:
  std::shared_ptr<pg_result> res_;
};

class Connection {
 public:
  Connection(const std::string& conninfo, std::size_t statement_cache);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends every statement in one pipeline and returns one result per statement. On the first
  // failure the remaining statements are skipped and that failure is thrown as Error.
  std::vector<Result> pipeline(const std::vector<Statement>& statements);
  // Runs SQL text with no parameters (for BEGIN-free utility statements).
  void exec(const std::string& sql);
  bool healthy() const;
  bool in_transaction() const;  // inside a transaction block (or a failed one)
  void reset();

 private:
  const std::string& prepared_name(const std::string& sql, std::vector<std::string>* evicted,
                                   bool* fresh);
  void forget(const std::string& sql);
  void settings();

  pg_conn* conn_ = nullptr;
  std::size_t cache_size_;
  std::uint64_t next_id_ = 0;
  // Prepared statement names by SQL text, most recently used first.
  std::list<std::pair<std::string, std::string>> lru_;
  std::unordered_map<std::string, decltype(lru_)::iterator> by_sql_;
};

class Pool {
 public:
  Pool(std::string conninfo, std::size_t size, std::size_t statement_cache = 512);

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(&pool), conn_(std::move(c)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  // Waits up to `timeout` for a free connection; throws Error (sqlstate 08006) after that.
  Lease acquire(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void give_back(std::unique_ptr<Connection> c);

  std::string conninfo_;
  std::size_t statement_cache_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t created_ = 0;
  std::size_t size_;
};

}  // namespace vemra::db
