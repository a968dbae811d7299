// The database from an I/O thread, without blocking it: coroutines (Asio awaitables) that wait
// for the connection's socket instead of a thread. A request handled this way costs no hand-over
// between threads; while it waits for PostgreSQL the thread serves other connections.
//
// The awaitables run on a serialized executor (an I/O thread's context, or a strand). They share
// the pool with blocking users (db::Tx on worker threads): a connection that comes back goes to
// whoever waits first, either kind.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "db/pool.hpp"
#include "db/tx.hpp"

namespace vemra::db {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

// Pool::acquire without blocking: waits in line up to `timeout`, then throws Error (08006).
Awaitable<Pool::Lease> acquire_async(Pool& pool,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Connection::pipeline without blocking.
Awaitable<std::vector<Result>> pipeline_async(Connection& connection,
                                              const std::vector<Statement>& statements);

// Runs `work` on a small pool of threads kept for blocking work (connecting, a catalogue
// reload) and resumes with its result or its exception.
Awaitable<void> run_blocking(std::function<void()> work);
// Waits for the blocking work still running (at shutdown, once the I/O threads have stopped).
void stop_blocking_work();

// db::Tx without blocking: the same transaction (role, claims, pipelining), awaited. The
// connection is taken at the first run. Unlike Tx, nothing is rolled back by the destructor
// without blocking: end the transaction with commit() or rollback() (a transaction left open is
// rolled back, blocking, when its connection goes back to the pool).
class AsyncTx {
 public:
  AsyncTx(Pool& pool, Actor actor) : pool_(pool), actor_(std::move(actor)) {}
  AsyncTx(const AsyncTx&) = delete;
  AsyncTx& operator=(const AsyncTx&) = delete;

  Awaitable<std::vector<Result>> run(std::vector<Statement> statements);
  Awaitable<std::vector<Result>> run_and_commit(std::vector<Statement> statements);
  // run_and_commit() for a read: the statements may travel on a connection shared with other
  // reads of this thread, as their own implicit transaction (no BEGIN), so they must not need
  // a transaction block. Reads stop after the pool's read timeout. A caller whose reads are
  // slow, or who already has one on the shared connections, takes a connection of its own.
  Awaitable<std::vector<Result>> read(std::vector<Statement> statements);
  Awaitable<void> commit();
  Awaitable<void> rollback();
  // Open and not ended: rollback() still has to run.
  bool open() const { return open_ && !done_; }

 private:
  Awaitable<std::vector<Result>> send(std::vector<Statement> statements, bool commit,
                                      bool read = false);

  Pool& pool_;
  Actor actor_;
  std::optional<Pool::Lease> lease_;
  bool open_ = false;
  bool done_ = false;
};

}  // namespace vemra::db
