#include "db/async.hpp"

#include <libpq-fe.h>

#include <iterator>
#include <memory>
#include <mutex>

#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vemra::db {

namespace net = boost::asio;
using net::posix::descriptor_base;

namespace {

net::thread_pool& blocking_pool() {
  static net::thread_pool pool(2);
  return pool;
}

// One waiter of acquire_async: woken by cancelling its timer, on its own executor.
struct AsyncWaiter {
  explicit AsyncWaiter(const net::any_io_executor& ex) : timer(ex) {}
  Pool::Waiter waiter;
  net::steady_timer timer;
};

// A connection whose pipeline was interrupted half-way (the coroutine destroyed while it
// waited, at shutdown) is in no state to be used again: it is closed, and dropped when it goes
// back to the pool.
struct AbandonUnlessDone {
  Connection* connection;
  ~AbandonUnlessDone() {
    if (connection) connection->abandon();
  }
};

// A pool connection's socket registered with one I/O context's reactor. The socket stays
// libpq's: it is released (never closed) when the connection is reset, closed, taken by a
// blocking user or by another context, or when the context itself shuts down, whichever
// comes first.
struct Registration {
  std::mutex mutex;
  std::optional<net::posix::stream_descriptor> descriptor;

  void release() {
    std::lock_guard lock(mutex);
    if (!descriptor) return;
    descriptor->release();
    descriptor.reset();
  }
};

// The registrations of one I/O context, released when the context shuts down (pool
// connections outlive the server's contexts).
class SocketWatches : public net::execution_context::service {
 public:
  static net::execution_context::id id;
  explicit SocketWatches(net::execution_context& context)
      : net::execution_context::service(context) {}

  void add(const std::shared_ptr<Registration>& r) {
    std::lock_guard lock(mutex_);
    std::erase_if(live_, [](const auto& w) { return w.expired(); });
    live_.push_back(r);
  }

 private:
  void shutdown() override {
    std::vector<std::shared_ptr<Registration>> all;
    {
      std::lock_guard lock(mutex_);
      for (auto& w : live_)
        if (auto r = w.lock()) all.push_back(std::move(r));
      live_.clear();
    }
    for (auto& r : all) r->release();
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<Registration>> live_;
};

net::execution_context::id SocketWatches::id;

class Watch : public Connection::SocketTie {
 public:
  Watch(const net::any_io_executor& ex, net::execution_context& context, int fd)
      : registration_(std::make_shared<Registration>()), owner_(&context), fd_(fd) {
    registration_->descriptor.emplace(ex, fd);
    // After the descriptor: services shut down in reverse order of creation, so these
    // registrations are released while the reactor still stands.
    net::use_service<SocketWatches>(context).add(registration_);
  }
  ~Watch() override { registration_->release(); }
  const void* owner() const override { return owner_; }
  int fd() const { return fd_; }
  net::posix::stream_descriptor& descriptor() { return *registration_->descriptor; }

 private:
  std::shared_ptr<Registration> registration_;
  const void* owner_;
  int fd_;
};

// The connection's socket as the current I/O context's reactor sees it, registered once.
net::posix::stream_descriptor& watch(Connection& c, const net::any_io_executor& ex) {
  auto& context = net::query(ex, net::execution::context);
  int fd = PQsocket(c.native());
  auto* w = static_cast<Watch*>(c.tie());
  if (!w || w->owner() != &context || w->fd() != fd) {
    auto fresh = std::make_unique<Watch>(ex, context, fd);
    w = fresh.get();
    c.tie(std::move(fresh));
  }
  return w->descriptor();
}

// Waits until the socket can be read or written (while libpq still has output to send, the
// server may be waiting for us to read).
Awaitable<void> readable_or_writable(net::posix::stream_descriptor& d) {
  using namespace net::experimental::awaitable_operators;
  try {
    co_await (d.async_wait(descriptor_base::wait_read, net::use_awaitable) ||
              d.async_wait(descriptor_base::wait_write, net::use_awaitable));
  } catch (const std::exception&) {
    // A failed wait: the next flush or read reports what happened to the connection.
  }
}

Awaitable<std::vector<Result>> exchange(Connection& c, const std::vector<Statement>& statements,
                                        bool prepared) {
  auto ex = co_await net::this_coro::executor;
  PGconn* pg = c.native();
  Connection::Run run;
  if (c.healthy()) PQsetnonblocking(pg, 1);
  try {
    c.start(run, statements, prepared);
  } catch (...) {
    PQsetnonblocking(pg, 0);
    throw;
  }
  if (!run.broken) {
    AbandonUnlessDone guard{&c};
    auto& socket = watch(c, ex);
    // What libpq could not send at once (large statements).
    for (;;) {
      int flushed = PQflush(pg);
      if (flushed == 0) break;
      if (flushed < 0) {
        c.fail(run);
        break;
      }
      co_await readable_or_writable(socket);
      if (!PQconsumeInput(pg)) {
        c.fail(run);
        break;
      }
    }
    // The results, as they arrive. A wait completes at once when the socket is already
    // readable (the reactor re-arms it when the wait starts).
    while (!run.broken) {
      if (c.take(run, false)) {
        c.close(run);
        break;
      }
      boost::system::error_code ec;
      co_await socket.async_wait(descriptor_base::wait_read,
                                 net::redirect_error(net::use_awaitable, ec));
      if (ec) {
        run.failure = Error("08006", "lost the database connection");
        run.broken = true;
        break;
      }
      // A failed read leaves the connection broken; take() then reports its error.
      PQconsumeInput(pg);
    }
    guard.connection = nullptr;
  }
  if (run.broken) {
    // Reconnecting blocks: not on this thread.
    co_await run_blocking([&c] { c.reset_after_failure(); });
  }
  PQsetnonblocking(pg, 0);
  co_return c.finish(run);
}

}  // namespace

Awaitable<void> run_blocking(std::function<void()> work) {
  auto initiate = [](auto handler, std::function<void()> work) {
    auto ex = net::get_associated_executor(handler);
    net::post(blocking_pool(), [handler = std::move(handler), work = std::move(work),
                                ex]() mutable {
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      net::post(ex, [handler = std::move(handler), failure]() mutable {
        std::move(handler)(failure);
      });
    });
  };
  co_await net::async_initiate<decltype(net::use_awaitable), void(std::exception_ptr)>(
      initiate, net::use_awaitable, std::move(work));
}

Awaitable<Pool::Lease> acquire_async(Pool& pool, std::chrono::milliseconds timeout) {
  auto ex = co_await net::this_coro::executor;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto state = std::make_shared<AsyncWaiter>(ex);
    std::weak_ptr<AsyncWaiter> weak = state;
    // Called by whoever hands over a connection, under the pool's lock.
    state->waiter.wake = [weak] {
      if (auto s = weak.lock()) net::post(s->timer.get_executor(), [s] { s->timer.cancel(); });
    };
    const void* owner = &net::query(ex, net::execution::context);
    state->waiter.owner = owner;
    auto take = pool.try_take(&state->waiter, owner);
    if (take.conn) {
      if (!take.conn->healthy()) {
        Connection* c = take.conn.get();
        std::exception_ptr failure;
        try {
          co_await run_blocking([c] { c->reset(); });
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure || !take.conn->healthy()) {
          pool.discard(std::move(take.conn));
          throw Error("08006", "the database is not reachable");
        }
      }
      co_return pool.adopt(std::move(take.conn));
    }
    if (take.create) {
      std::unique_ptr<Connection> fresh;
      std::exception_ptr failure;
      try {
        co_await run_blocking([&pool, &fresh] { fresh = pool.connect(); });
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        pool.creation_failed();
        std::rethrow_exception(failure);
      }
      co_return pool.adopt(std::move(fresh));
    }
    // In line: woken by a hand-over (the timer is cancelled) or by the deadline.
    boost::system::error_code ec;
    state->timer.expires_at(deadline);
    co_await state->timer.async_wait(net::redirect_error(net::use_awaitable, ec));
    bool still_waiting = pool.withdraw(&state->waiter);
    if (state->waiter.conn) co_return pool.adopt(std::move(state->waiter.conn));
    if (still_waiting) throw Error("08006", "timed out waiting for a database connection");
    // Woken without a connection: a slot to create one was freed; try again.
  }
}

Awaitable<std::vector<Result>> pipeline_async(Connection& connection,
                                              const std::vector<Statement>& statements) {
  co_return co_await exchange(connection, statements, true);
}

Awaitable<std::vector<Result>> AsyncTx::send(std::vector<Statement> statements, bool commit) {
  if (done_) throw Error("25000", "the transaction has already ended");
  if (!lease_) {
    auto lease = co_await acquire_async(pool_);
    lease_.emplace(std::move(lease));
  }
  std::size_t lead = frame_statements(statements, actor_, open_, commit);
  Connection& c = **lease_;
  std::vector<Result> results;
  std::exception_ptr failure;
  try {
    results = co_await exchange(c, statements, true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    done_ = true;
    if (c.healthy() && c.in_transaction()) {
      std::vector<Statement> rollback{Statement{"ROLLBACK", {}}};
      try {
        co_await exchange(c, rollback, false);
      } catch (...) {
      }
    }
    std::rethrow_exception(failure);
  }
  if (commit) {
    done_ = true;
    results.pop_back();
  }
  results.erase(results.begin(), results.begin() + static_cast<long>(lead));
  co_return results;
}

Awaitable<std::vector<Result>> AsyncTx::run(std::vector<Statement> statements) {
  co_return co_await send(std::move(statements), false);
}

Awaitable<std::vector<Result>> AsyncTx::run_and_commit(std::vector<Statement> statements) {
  co_return co_await send(std::move(statements), true);
}

Awaitable<void> AsyncTx::commit() {
  if (done_) co_return;
  if (!open_) {
    done_ = true;
    co_return;
  }
  std::vector<Statement> none;
  co_await send(std::move(none), true);
}

Awaitable<void> AsyncTx::rollback() {
  if (done_ || !open_) {
    done_ = true;
    co_return;
  }
  done_ = true;
  std::vector<Statement> rollback{Statement{"ROLLBACK", {}}};
  co_await exchange(**lease_, rollback, false);
}

void stop_blocking_work() { blocking_pool().join(); }

}  // namespace vemra::db
