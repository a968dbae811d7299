#include "db/async.hpp"

#include <libpq-fe.h>

#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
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

// ---- shared read lanes ----
//
// Reads (one round trip, ending in a commit) of one I/O thread share a few connections, each
// carrying several reads at once: a read is sent as soon as it is ready, behind those still in
// flight there. Each read is its own implicit transaction that ends at its own sync point, so a
// read that fails is rolled back there and touches none of the others. A backend then finds
// its next transaction already waiting instead of being woken for each one, which is most of
// what a read costs PostgreSQL.

constexpr std::size_t kLanesPerThread = 2;
// Reads in flight on one connection. A slow read holds up those behind it, so few.
constexpr std::size_t kLaneDepth = 8;
// A read that takes longer than this is slow: nothing more joins a lane behind it, and its
// caller's next reads, for a while, take connections of their own, so that one caller's slow
// reads never queue up the reads of everybody else.
constexpr auto kSlowRead = std::chrono::milliseconds(100);
constexpr auto kSlowCallerFor = std::chrono::seconds(10);
// Reads of one caller in flight on this thread's lanes at once while other callers read too;
// the others go alone. A caller alone on the thread may fill the lanes: sharing them is then
// nobody's loss, and a connection of its own per extra read costs it about a sixth.
constexpr std::size_t kLaneReadsPerCaller = 1;
// Another caller read on this thread this recently: the lanes are shared, the limit holds.
constexpr auto kSharedFor = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

struct LaneRead {
  explicit LaneRead(const net::any_io_executor& ex) : done(ex) {
    done.expires_at(net::steady_timer::time_point::max());
  }
  Clock::time_point started = Clock::now();
  std::vector<Statement> statements;
  Connection::Run run;
  net::steady_timer done;  // cancelled once the read's results are in (or the lane broke)
  bool finished = false;
  std::optional<Error> lost;  // the lane broke before the read's sync point
};

struct Lane {
  std::optional<Pool::Lease> lease;
  std::deque<std::shared_ptr<LaneRead>> in_flight;
  bool pumping = false;
  bool broken = false;
};

void finish_read(LaneRead& r) {
  r.finished = true;
  r.done.cancel();
}

// Drops a lane whose connection broke: every read still in flight fails, the connection is
// closed and its slot freed.
void break_lane(Lane& lane, const Error& why) {
  lane.broken = true;
  for (auto& r : lane.in_flight) {
    r->lost = why;
    finish_read(*r);
  }
  lane.in_flight.clear();
  if (lane.lease) {
    (*lane.lease)->abandon();
    lane.lease.reset();
  }
}

// Sends what libpq still holds and hands each read its results as they arrive, until the lane
// has nothing in flight.
Awaitable<void> pump_loop(std::shared_ptr<Lane> lane);

Awaitable<void> pump(std::shared_ptr<Lane> lane) {
  lane->pumping = true;
  std::exception_ptr failure;
  try {
    co_await pump_loop(lane);
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing may be left waiting on a lane that stopped being read.
  if (failure && !lane->broken) break_lane(*lane, Error("08006", "lost the database connection"));
  lane->pumping = false;
}

Awaitable<void> pump_loop(std::shared_ptr<Lane> lane) {
  auto ex = co_await net::this_coro::executor;
  while (!lane->broken) {
    Connection& c = **lane->lease;
    PGconn* pg = c.native();
    int unsent = PQflush(pg);
    if (unsent < 0) {
      break_lane(*lane, c.error());
      break;
    }
    while (!lane->in_flight.empty()) {
      auto& r = *lane->in_flight.front();
      if (!c.take(r.run, false)) break;
      if (!r.run.synced) {
        break_lane(*lane, Error("08006", "lost the database connection"));
        break;
      }
      finish_read(r);
      lane->in_flight.pop_front();
    }
    if (lane->broken || (lane->in_flight.empty() && unsent == 0)) break;
    auto& socket = watch(c, ex);
    if (unsent) {
      co_await readable_or_writable(socket);
    } else {
      boost::system::error_code ec;
      co_await socket.async_wait(descriptor_base::wait_read,
                                 net::redirect_error(net::use_awaitable, ec));
      if (ec) {
        break_lane(*lane, Error("08006", "lost the database connection"));
        break;
      }
    }
    if (!lane->broken && !PQconsumeInput(pg)) break_lane(*lane, c.error());
  }
}

// The lanes of one I/O context; their connections are closed when the context shuts down.
class Lanes : public net::execution_context::service {
 public:
  static net::execution_context::id id;
  explicit Lanes(net::execution_context& context) : net::execution_context::service(context) {}

  // What this thread knows of a caller (by role and claims): its reads on the lanes now, and
  // until when its reads count as slow.
  struct Caller {
    std::size_t on_lanes = 0;
    Clock::time_point slow_until{};
  };

  // The caller's record while it has a read on a lane; null when the read should take a
  // connection of its own (the caller is slow, or already has its share of the lanes).
  Caller* admit(std::size_t caller) {
    auto now = Clock::now();
    if (callers_.size() > 4096) {
      std::erase_if(callers_, [now](const auto& c) {
        return c.second.on_lanes == 0 && c.second.slow_until < now;
      });
    }
    if (caller != last_caller_) {
      last_caller_ = caller;
      shared_until_ = now + kSharedFor;
    }
    Caller& c = callers_[caller];
    if (c.slow_until > now) return nullptr;
    if (c.on_lanes >= kLaneReadsPerCaller && shared_until_ > now) return nullptr;
    ++c.on_lanes;
    return &c;
  }
  void done(std::size_t caller, Clock::duration took) {
    auto it = callers_.find(caller);
    if (it == callers_.end()) return;
    if (it->second.on_lanes) --it->second.on_lanes;
    if (took > kSlowRead) it->second.slow_until = Clock::now() + kSlowCallerFor;
  }

  // A lane with room, opening one when there are fewer than kLanesPerThread; null when every
  // lane is full or held up by a slow read (the read then takes a connection of its own).
  Awaitable<std::shared_ptr<Lane>> pick(Pool& pool) {
    std::erase_if(lanes_, [](const auto& l) { return l->broken; });
    auto stalled_since = Clock::now() - kSlowRead;
    std::shared_ptr<Lane> best;
    for (auto& l : lanes_) {
      if (!l->lease) continue;
      if (!l->in_flight.empty() && l->in_flight.front()->started < stalled_since) continue;
      if (!best || l->in_flight.size() < best->in_flight.size()) best = l;
    }
    if (best && best->in_flight.empty()) co_return best;
    // Lanes held up by a slow read count too: the reads behind it are what we protect.
    if (lanes_.size() + opening_ < kLanesPerThread) {
      ++opening_;
      std::exception_ptr failure;
      std::shared_ptr<Lane> fresh;
      try {
        auto lease = co_await acquire_async(pool);
        fresh = std::make_shared<Lane>();
        fresh->lease.emplace(std::move(lease));
      } catch (...) {
        failure = std::current_exception();
      }
      --opening_;
      if (failure) std::rethrow_exception(failure);
      PQsetnonblocking((*fresh->lease)->native(), 1);
      lanes_.push_back(fresh);
      co_return fresh;
    }
    if (best && best->in_flight.size() < kLaneDepth) co_return best;
    co_return nullptr;
  }

 private:
  void shutdown() override {
    for (auto& l : lanes_) {
      l->in_flight.clear();
      if (l->lease) (*l->lease)->abandon();
      l->lease.reset();
    }
    lanes_.clear();
  }

  std::vector<std::shared_ptr<Lane>> lanes_;
  std::size_t opening_ = 0;
  std::unordered_map<std::size_t, Caller> callers_;
  std::size_t last_caller_ = 0;
  Clock::time_point shared_until_{};
};

net::execution_context::id Lanes::id;

// A read on a shared lane; nothing (and `statements` untouched) when every lane of this thread
// is full.
Awaitable<std::optional<std::vector<Result>>> lane_read(Pool& pool, const Actor& actor,
                                                        std::vector<Statement>& statements) {
  auto ex = co_await net::this_coro::executor;
  auto& context = net::query(ex, net::execution::context);
  auto& lanes = net::use_service<Lanes>(context);
  std::size_t caller = std::hash<std::string>{}(actor.role + '\n' + actor.claims_json);
  if (!lanes.admit(caller)) co_return std::nullopt;
  struct Leave {
    Lanes& lanes;
    std::size_t caller;
    Clock::time_point started = Clock::now();
    ~Leave() { lanes.done(caller, Clock::now() - started); }
  } leave{lanes, caller};
  auto lane = co_await lanes.pick(pool);
  if (!lane) co_return std::nullopt;
  auto read = std::make_shared<LaneRead>(ex);
  read->statements.reserve(statements.size() + 1);
  read->statements.push_back(read_settings_statement(actor, pool.read_timeout()));
  std::move(statements.begin(), statements.end(), std::back_inserter(read->statements));
  Connection& c = **lane->lease;
  c.start(read->run, read->statements, true);  // throws before sending (a NUL in a value)
  if (read->run.broken) {
    auto why = read->run.failure.value_or(Error("08006", "lost the database connection"));
    break_lane(*lane, why);
    throw why;
  }
  lane->in_flight.push_back(read);
  if (!lane->pumping) net::co_spawn(ex, pump(lane), net::detached);
  if (!read->finished) {
    boost::system::error_code ec;
    co_await read->done.async_wait(net::redirect_error(net::use_awaitable, ec));
  }
  // The lane may have gone since (its connection with it): only the read's own state is used.
  if (read->lost) throw *read->lost;
  if (read->run.failure) throw *read->run.failure;
  auto results = std::move(read->run.results);
  results.erase(results.begin());  // the settings
  co_return results;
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

Awaitable<std::vector<Result>> AsyncTx::send(std::vector<Statement> statements, bool commit,
                                             bool read) {
  if (done_) throw Error("25000", "the transaction has already ended");
  if (!lease_) {
    auto lease = co_await acquire_async(pool_);
    lease_.emplace(std::move(lease));
  }
  std::size_t lead = frame_statements(statements, actor_, open_, commit,
                                      read ? pool_.read_timeout() : std::chrono::milliseconds(0));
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

Awaitable<std::vector<Result>> AsyncTx::read(std::vector<Statement> statements) {
  if (done_) throw Error("25000", "the transaction has already ended");
  if (!open_ && !lease_) {
    auto results = co_await lane_read(pool_, actor_, statements);
    if (results) {
      done_ = true;
      co_return std::move(*results);
    }
  }
  co_return co_await send(std::move(statements), true, true);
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
