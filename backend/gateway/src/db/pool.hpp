// libpq connections and a fixed-size pool of them. Statements are sent in pipeline mode, so a
// whole transaction (role and claims, the statements, the commit) costs one round trip, and
// each distinct statement text is prepared once per connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

  // The database is not there (not reachable, shutting down or still starting): the request
  // may well succeed a moment later, so it is answered 503 rather than as a failure.
  bool unavailable() const {
    return sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02" ||
           sqlstate == "57P03";
  }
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

  // The steps of pipeline(), for callers that wait for the socket themselves instead of
  // blocking (db/async.cpp): start() queues the statements and the sync point, take() reads
  // the results that have arrived, finish() leaves pipeline mode and throws the first failure.
  struct Run {
    struct Sent {
      enum Kind { prepare, deallocate, execute } kind;
      std::size_t index;
      std::string name = {};  // the prepared statement a prepare or deallocate is about
    };
    const std::vector<Statement>* statements = nullptr;
    std::vector<Sent> sent;  // in order: a prepare, a deallocate, or statement i's execution
    std::size_t next = 0;    // the command whose results are being read
    std::vector<Result> results;
    std::optional<Error> failure;
    bool synced = false;
    bool broken = false;  // sending failed, or the sync point was lost: the connection is reset
  };
  // Throws Error before anything is sent (a closed connection, a NUL in a value); a failure
  // while sending leaves run.broken set, with run.failure. `prepared` false sends the
  // statements unnamed, outside the statement cache (ROLLBACK).
  void start(Run& run, const std::vector<Statement>& statements, bool prepared = true);
  // Reads results until the sync point (true) or, when `block` is false, until the next one
  // has not arrived yet (false).
  bool take(Run& run, bool block);
  // After take() returned true: leaves pipeline mode (a lost sync point marks the run broken).
  void close(Run& run);
  // A broken run's connection is reconnected before it is used again (blocks).
  void reset_after_failure();
  // The run's results, or its first failure thrown.
  std::vector<Result> finish(Run& run);
  // Marks the run broken with the connection's own error (a failed send or flush).
  void fail(Run& run);
  Error error() const;
  // Closes a connection left in an unknown state (an interrupted pipeline); it is dropped
  // when it goes back to the pool.
  void abandon();
  void forget_all();
  pg_conn* native() { return conn_; }

  // Something bound to the connection's socket: its registration with an I/O thread's
  // reactor (db/async.cpp), kept from one use to the next. Dropped before the socket closes
  // or is replaced, and when a blocking user takes the connection.
  class SocketTie {
   public:
    virtual ~SocketTie() = default;
    virtual const void* owner() const = 0;  // the I/O context it belongs to
  };
  SocketTie* tie() const { return tie_.get(); }
  void tie(std::unique_ptr<SocketTie> t) { tie_ = std::move(t); }
  void untie() { tie_.reset(); }

 private:
  // A statement's entry in the cache. `confirmed` once the server answered its prepare: until
  // then a pipeline sent later must not count on it (an earlier failure in the pipeline that
  // prepares it aborts the prepare, and the name never exists).
  struct Cached {
    std::string sql, name;
    bool confirmed = false;
  };
  enum class Lookup { ready, fresh, pending };
  const Cached& prepared_name(const std::string& sql, std::vector<std::string>* evicted,
                              Lookup* state);
  void forget_name(const std::string& name);
  void confirm(const std::string& name);
  void settings();

  pg_conn* conn_ = nullptr;
  std::size_t cache_size_;
  std::uint64_t next_id_ = 0;
  // Prepared statements by SQL text, most recently used first.
  std::list<Cached> lru_;
  std::unordered_map<std::string, decltype(lru_)::iterator> by_sql_;
  // Evicted names whose DEALLOCATE an earlier failure aborted: still on the server, sent again
  // at the start of the next pipeline (where nothing precedes them), so the server's set of
  // statements stays bounded.
  std::vector<std::string> orphans_;
  std::unique_ptr<SocketTie> tie_;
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

  // Someone waiting for a connection. Connections that come back go to waiters first come,
  // first served, whether they block (acquire) or wait on an I/O thread (db/async.cpp).
  struct Waiter {
    std::unique_ptr<Connection> conn;  // handed over
    bool woken = false;                // handed over, or a slot to create one was freed
    std::condition_variable* cv = nullptr;  // a blocking waiter
    std::function<void()> wake;             // else: called (under the pool's lock) to wake it
    // The I/O context it waits on: a connection coming back on that context's thread goes to
    // it first, so the connection is used again at once instead of after another thread
    // wakes up. Waiters passed over that way are served first after a few such turns.
    const void* owner = nullptr;
    int passed_over = 0;
  };

  // The non-blocking steps of acquiring, for db/async.cpp. try_take() gives an idle
  // connection, or a slot to create one (`create` set, the caller connects outside the lock
  // and calls created() or creation_failed()), or nothing: then `waiter` is queued and woken
  // later. forget() takes a waiter out of the queue (true when it was still waiting).
  struct Take {
    std::unique_ptr<Connection> conn;
    bool create = false;
  };
  // An idle connection whose socket is tied to `owner` is preferred.
  Take try_take(Waiter* waiter, const void* owner = nullptr);
  bool withdraw(Waiter* waiter);
  Lease adopt(std::unique_ptr<Connection> c) { return Lease(*this, std::move(c)); }
  void creation_failed();
  std::unique_ptr<Connection> connect();  // a new connection (blocks)
  // An idle connection that turned out broken and could not be repaired: frees its slot.
  void discard(std::unique_ptr<Connection> c);

  // How long one statement of an API read may run (the connections' own limit is 30 s, for
  // the backend's own work): a read that runs longer answers an error instead of holding a
  // connection others wait for. Set once at start.
  std::chrono::milliseconds read_timeout() const { return read_timeout_; }
  void set_read_timeout(std::chrono::milliseconds t) { read_timeout_ = t; }

 private:
  void give_back(std::unique_ptr<Connection> c);
  void wake_first(std::unique_ptr<Connection> c);  // with the lock held

  std::string conninfo_;
  std::size_t statement_cache_;
  std::chrono::milliseconds read_timeout_{8000};
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::deque<Waiter*> waiters_;
  std::size_t created_ = 0;
  std::size_t size_;
};

}  // namespace vemra::db
