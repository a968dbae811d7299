/*
 * Wraps libpq connections so that a batch of statements goes out in pipeline mode and comes back
 * as one result per statement, and keeps a bounded pool of those connections. Each Connection
 * keeps an LRU cache from SQL text to server-side prepared statement names. start() queues
 * prepares, deallocates and executions into Run::sent, take() consumes the server's answers in
 * that same order, close() leaves pipeline mode, and finish() returns the results or throws the
 * first failure. Pool hands out Leases; destroying a Lease calls give_back, which hands the
 * connection to the first waiter or to the idle list under the pool's single mutex.
 */
#include "db/pool.hpp"

#include <libpq-fe.h>

#include <algorithm>

#include "core/log.hpp"

namespace vemra::db {

namespace {

// Builds an Error from a result's diagnostic fields, or from the connection's message when there
// is no result or no primary message. A missing SQLSTATE becomes 08006, so unavailable() treats
// the failure as a lost connection.
Error error_from(const PGresult* r, PGconn* conn) {
  auto field = [&](int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return std::string(v ? v : "");
  };
  std::string state = field(PG_DIAG_SQLSTATE);
  std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) {
    // PQerrorMessage text ends in a newline, which is trimmed below so it does not end up inside
    // the message.
    message = conn ? PQerrorMessage(conn) : "database error";
    while (!message.empty() && message.back() == '\n') message.pop_back();
  }
  if (state.empty()) state = "08006";
  return Error(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

}  // namespace

// The PGresult is shared with PQclear as its deleter, so copies of a Result stay readable and the
// last copy frees it.
Result::Result(pg_result* r) : res_(r, PQclear) {}
int Result::rows() const { return res_ ? PQntuples(res_.get()) : 0; }
int Result::columns() const { return res_ ? PQnfields(res_.get()) : 0; }
bool Result::is_null(int row, int col) const { return PQgetisnull(res_.get(), row, col) != 0; }
std::string_view Result::get(int row, int col) const {
  return {PQgetvalue(res_.get(), row, col),
          static_cast<std::size_t>(PQgetlength(res_.get(), row, col))};
}
std::optional<std::string> Result::optional(int row, int col) const {
  if (is_null(row, col)) return std::nullopt;
  return std::string(get(row, col));
}
std::string Result::column_name(int col) const { return PQfname(res_.get(), col); }
// PQcmdTuples gives an empty string for commands that report no count, which is read as 0; for
// "UPDATE 3" it gives "3", which is read as 3.
long Result::affected() const {
  const char* n = res_ ? PQcmdTuples(res_.get()) : "";
  return *n ? std::atol(n) : 0;
}

// A failed connect finishes the half-open handle before throwing, and the Error carries 08006 so
// callers see the database as unavailable.
Connection::Connection(const std::string& conninfo, std::size_t statement_cache)
    : cache_size_(statement_cache) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    while (!msg.empty() && msg.back() == '\n') msg.pop_back();
    throw Error("08006", "could not connect to the database: " + msg);
  }
  settings();
}

// The tie is dropped before PQfinish so the reactor registration never outlives the socket it
// watches.
Connection::~Connection() {
  untie();
  if (conn_) PQfinish(conn_);
}

void Connection::settings() {
  // A runaway query must not hold a worker forever; instants are written in UTC.
  exec("SET statement_timeout = '30s'");
  exec("SET TimeZone = 'UTC'");
}

bool Connection::healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool Connection::in_transaction() const {
  auto s = PQtransactionStatus(conn_);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

// PQreset replaces the socket and starts a new server session. The tie goes first, the cache is
// cleared because the new session has no prepared statements, and the session settings are applied
// again.
void Connection::reset() {
  untie();
  PQreset(conn_);
  forget_all();
  if (healthy()) settings();
}

void Connection::exec(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  Result holder(r);
  auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw error_from(r, conn_);
}

// Returns the cache entry for `sql` and moves it to the front. `state` is ready when the server
// has confirmed the prepare, pending while the prepare is still in flight, and fresh when the
// entry was just made and the caller must send the prepare. Evicted names are appended to
// `evicted` for the caller to DEALLOCATE.
const Connection::Cached& Connection::prepared_name(const std::string& sql,
                                                    std::vector<std::string>* evicted,
                                                    Lookup* state) {
  auto it = by_sql_.find(sql);
  if (it != by_sql_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    *state = it->second->confirmed ? Lookup::ready : Lookup::pending;
    return *it->second;
  }
  // The least recently used confirmed entries make room; pending ones stay until answered.
  auto victim = lru_.end();
  // The walk goes from the back and skips pending entries; stopping at begin() means the cache can
  // grow past cache_size_ when every entry is pending. Example: size 2 with [B, A] both confirmed,
  // adding C evicts A and gives [C, B].
  while (lru_.size() >= cache_size_ && victim != lru_.begin()) {
    --victim;
    if (!victim->confirmed) continue;
    evicted->push_back(victim->name);
    by_sql_.erase(victim->sql);
    victim = lru_.erase(victim);
  }
  // The counter is bumped before use and never reset, even by forget_all, so names are vemra_1,
  // vemra_2 and so on and are never reused on a connection.
  lru_.push_front(Cached{sql, "vemra_" + std::to_string(++next_id_), false});
  by_sql_[sql] = lru_.begin();
  *state = Lookup::fresh;
  return lru_.front();
}

// Used when a prepare failed or was aborted, so the next use of that SQL creates a fresh entry and
// prepares again.
void Connection::forget_name(const std::string& name) {
  for (auto it = lru_.begin(); it != lru_.end(); ++it) {
    if (it->name != name) continue;
    by_sql_.erase(it->sql);
    lru_.erase(it);
    return;
  }
}

void Connection::confirm(const std::string& name) {
  for (auto& c : lru_) {
    if (c.name != name) continue;
    c.confirmed = true;
    return;
  }
}

void Connection::start(Run& run, const std::vector<Statement>& statements, bool prepared) {
  if (!healthy()) throw Error("08006", "the database connection is closed");
  // Parameters travel as C strings: a NUL byte would silently cut a value short.
  for (const auto& st : statements)
    for (const auto& p : st.params)
      if (p && p->find('\0') != std::string::npos)
        throw Error("22021", "invalid byte sequence: a value contains a NUL character");
  // libpq refuses pipeline mode unless the connection is idle; the connection's own message
  // becomes the Error.
  if (PQenterPipelineMode(conn_) != 1) throw error_from(nullptr, conn_);

  run.statements = &statements;
  // Results are sized to the statements so take() can store each execution at its statement's
  // index; statements that never ran keep an empty Result.
  run.results.assign(statements.size(), Result());
  auto& sent = run.sent;
  std::vector<std::string> names(statements.size());
  bool send_failed = false;

  // Sends a statement with no name, in text format; a null optional becomes a null pointer, which
  // libpq sends as SQL NULL.
  auto send_unnamed = [&](std::size_t i) {
    const auto& st = statements[i];
    std::vector<const char*> values(st.params.size());
    for (std::size_t p = 0; p < st.params.size(); ++p)
      values[p] = st.params[p] ? st.params[p]->c_str() : nullptr;
    if (!PQsendQueryParams(conn_, st.sql.c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
      return false;
    sent.push_back({Run::Sent::execute, i});
    return true;
  };
  // The name is pasted into the SQL text; it always comes from the cache's generated names. The
  // index records which statement the deallocate was sent ahead of.
  auto send_deallocate = [&](const std::string& name, std::size_t i) {
    std::string sql = "DEALLOCATE " + name;
    if (!PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
      return false;
    sent.push_back({Run::Sent::deallocate, i, name});
    return true;
  };

  // Orphans go first, where no earlier command can abort them; one aborted again is pushed back by
  // take(). Unprepared pipelines (a ROLLBACK) do not carry them.
  if (prepared && !statements.empty()) {
    auto orphans = std::move(orphans_);
    orphans_.clear();
    for (auto& name : orphans)
      if (!send_failed && !send_deallocate(name, 0)) send_failed = true;
  }
  // Prepared by this pipeline itself, ahead of their use in it.
  std::vector<std::string> own;
  for (std::size_t i = 0; i < statements.size() && !send_failed; ++i) {
    const auto& st = statements[i];
    if (!prepared) {
      if (!send_unnamed(i)) send_failed = true;
      continue;
    }
    std::vector<std::string> evicted;
    Lookup state = Lookup::ready;
    const Cached& entry = prepared_name(st.sql, &evicted, &state);
    names[i] = entry.name;
    for (auto& name : evicted) {
      if (!send_deallocate(name, i)) {
        send_failed = true;
        break;
      }
    }
    if (send_failed) break;
    // An entry that is still pending and was not prepared by this pipeline may never come to
    // exist, so the statement runs unnamed. If this pipeline prepared it earlier, a failed prepare
    // aborts the rest of the pipeline anyway.
    if (state == Lookup::pending &&
        std::find(own.begin(), own.end(), names[i]) == own.end()) {
      // Another pipeline still in flight prepares it: it may fail there, so not by name.
      if (!send_unnamed(i)) send_failed = true;
      continue;
    }
    if (state == Lookup::fresh) {
      // A prepare that could not even be queued is removed from the cache so no later pipeline
      // uses its name.
      if (!PQsendPrepare(conn_, names[i].c_str(), st.sql.c_str(), 0, nullptr)) {
        forget_name(names[i]);
        send_failed = true;
        break;
      }
      sent.push_back({Run::Sent::prepare, i, names[i]});
      own.push_back(names[i]);
    }
    std::vector<const char*> values(st.params.size());
    for (std::size_t p = 0; p < st.params.size(); ++p)
      values[p] = st.params[p] ? st.params[p]->c_str() : nullptr;
    if (!PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(values.size()),
                             values.data(), nullptr, nullptr, 0)) {
      send_failed = true;
      break;
    }
    sent.push_back({Run::Sent::execute, i});
  }
  // The sync point is sent even after a send failure. A broken run is not read by pipeline(); it
  // resets the connection instead.
  if (PQpipelineSync(conn_) != 1) send_failed = true;
  if (send_failed) fail(run);
}

// Keeps an earlier failure, because the first error is the one reported.
void Connection::fail(Run& run) {
  if (!run.failure) run.failure = error_from(nullptr, conn_);
  run.broken = true;
}

// Walks run.sent in step with the server. Each command yields its result and then a null, and the
// null advances `next`. Once every command is read, the next result must be the sync marker.
// Without `block`, PQisBusy reports that the next result is not complete yet, and it returns false
// so the caller can wait for the socket.
bool Connection::take(Run& run, bool block) {
  for (;;) {
    if (!block && PQisBusy(conn_)) return false;
    PGresult* r = PQgetResult(conn_);
    if (run.next < run.sent.size()) {
      // Each command's results end with a null; a failed one reports its error first.
      if (r == nullptr) {
        ++run.next;
        continue;
      }
      const auto& s = run.sent[run.next];
      auto status = PQresultStatus(r);
      // Only the first fatal error is kept; commands after it come back as PGRES_PIPELINE_ABORTED.
      // A failed or aborted prepare means its name does not exist on the server, so the name is
      // forgotten.
      if (status == PGRES_FATAL_ERROR) {
        if (!run.failure) run.failure = error_from(r, conn_);
        if (s.kind == Run::Sent::prepare) forget_name(s.name);
        PQclear(r);
      } else if (status == PGRES_PIPELINE_ABORTED) {
        if (s.kind == Run::Sent::prepare) forget_name(s.name);
        // Never ran: the statement is still there, and goes with the next pipeline.
        if (s.kind == Run::Sent::deallocate) orphans_.push_back(s.name);
        PQclear(r);
      } else if (s.kind == Run::Sent::execute) {
        run.results[s.index] = Result(r);
      } else {
        if (s.kind == Run::Sent::prepare) confirm(s.name);
        PQclear(r);
      }
      continue;
    }
    // The sync point.
    run.synced = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    if (r) PQclear(r);
    return true;
  }
}

void Connection::close(Run& run) {
  PQexitPipelineMode(conn_);
  if (!run.synced) {
    log::warn("database pipeline lost its sync point; resetting the connection");
    run.broken = true;
    if (!run.failure) run.failure = Error("08006", "lost the database connection");
  }
}

// Unlike reset(), this does not apply the session settings again after reconnecting.
void Connection::reset_after_failure() {
  untie();
  forget_all();
  PQreset(conn_);
}

// Results are moved out, so a Run is finished once.
std::vector<Result> Connection::finish(Run& run) {
  if (run.failure) throw *run.failure;
  return std::move(run.results);
}

void Connection::forget_all() {
  lru_.clear();
  by_sql_.clear();
  orphans_.clear();
}

// With conn_ null, healthy() is false, so give_back drops the connection and frees its slot.
void Connection::abandon() {
  untie();
  forget_all();
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

Error Connection::error() const { return error_from(nullptr, conn_); }

// The blocking form of start, take, close and finish. When sending broke, reading is skipped and
// the connection is reset before the failure is thrown.
std::vector<Result> Connection::pipeline(const std::vector<Statement>& statements) {
  Run run;
  start(run, statements);
  if (!run.broken) {
    take(run, true);
    close(run);
  }
  if (run.broken) reset_after_failure();
  return finish(run);
}

// No connection is opened here; they are created on demand, up to `size`, by acquire() or by
// try_take() callers.
Pool::Pool(std::string conninfo, std::size_t size, std::size_t statement_cache)
    : conninfo_(std::move(conninfo)), statement_cache_(statement_cache), size_(size) {}

// A moved-from Lease holds nothing and gives nothing back.
Pool::Lease::~Lease() {
  if (conn_) pool_->give_back(std::move(conn_));
}

std::unique_ptr<Connection> Pool::connect() {
  return std::make_unique<Connection>(conninfo_, statement_cache_);
}

// Takes the most recently returned idle connection and repairs it outside the lock if needed, or
// claims a creation slot and connects outside the lock, or queues and waits. The deadline is fixed
// once, so retries after a wake-up share the same timeout.
Pool::Lease Pool::acquire(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      // A connection that cannot be repaired is destroyed and its slot freed, and the caller gets
      // an error instead of waiting.
      if (!c->healthy()) c->reset();
      if (!c->healthy()) {
        discard(std::move(c));
        throw Error("08006", "the database is not reachable");
      }
      // Its socket is waited for by this thread now, not by an I/O thread's reactor.
      c->untie();
      return Lease(*this, std::move(c));
    }
    if (created_ < size_) {
      ++created_;
      lock.unlock();
      try {
        return Lease(*this, connect());
      } catch (...) {
        // Gives back the slot claimed above and lets the first waiter try to connect.
        creation_failed();
        throw;
      }
    }
    // Wait in line; a connection that comes back is handed to the first in line.
    std::condition_variable cv;
    Waiter waiter;
    waiter.cv = &cv;
    waiters_.push_back(&waiter);
    bool woken = cv.wait_until(lock, deadline, [&] { return waiter.woken; });
    // A connection handed over is checked first, so one that arrives just as the deadline passes
    // is still used.
    if (waiter.conn) {
      auto c = std::move(waiter.conn);
      lock.unlock();
      c->untie();
      return Lease(*this, std::move(c));
    }
    if (!woken) {
      // The waiter and its condition variable live in this frame, so a timed-out waiter must leave
      // the queue before returning.
      std::erase(waiters_, &waiter);
      throw Error("08006", "timed out waiting for a database connection");
    }
    // Woken without a connection: a slot to create one was freed; try again.
  }
}

// Prefers the most recent idle connection whose socket is tied to `owner`, or else the last idle
// one; std::next(k).base() turns the reverse iterator into a forward one at the same element. With
// nothing idle and no free slot, the waiter is queued with `woken` cleared.
Pool::Take Pool::try_take(Waiter* waiter, const void* owner) {
  std::lock_guard lock(mutex_);
  Take t;
  if (!idle_.empty()) {
    auto it = idle_.end() - 1;
    for (auto k = idle_.rbegin(); k != idle_.rend(); ++k) {
      if ((*k)->tie() && (*k)->tie()->owner() == owner) {
        it = std::next(k).base();
        break;
      }
    }
    t.conn = std::move(*it);
    idle_.erase(it);
  } else if (created_ < size_) {
    ++created_;
    t.create = true;
  } else {
    waiter->woken = false;
    waiters_.push_back(waiter);
  }
  return t;
}

// False means wake_first has already dequeued the waiter, so anything handed over is already in
// waiter->conn.
bool Pool::withdraw(Waiter* waiter) {
  std::lock_guard lock(mutex_);
  auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (it == waiters_.end()) return false;
  waiters_.erase(it);
  return true;
}

// Frees a slot and wakes the first waiter with no connection, so that waiter tries to create one.
void Pool::creation_failed() {
  std::lock_guard lock(mutex_);
  --created_;
  wake_first(nullptr);
}

// The connection is destroyed before the lock is taken, so closing its socket does not hold up
// other threads.
void Pool::discard(std::unique_ptr<Connection> c) {
  c.reset();
  creation_failed();
}

// Runs with the lock held. By default the head of the queue is served. A connection tied to an
// owner instead goes to the first waiter of that owner, and each waiter ahead of it is counted as
// passed over; once the head has been passed over 8 times it is served regardless.
void Pool::wake_first(std::unique_ptr<Connection> c) {
  if (waiters_.empty()) {
    if (c) idle_.push_back(std::move(c));
    return;
  }
  constexpr int kMaxPassedOver = 8;
  auto chosen = waiters_.begin();
  const void* owner = c && c->tie() ? c->tie()->owner() : nullptr;
  if (owner && (*chosen)->owner != owner && (*chosen)->passed_over < kMaxPassedOver) {
    auto same = std::find_if(waiters_.begin(), waiters_.end(),
                             [owner](const Waiter* w) { return w->owner == owner; });
    if (same != waiters_.end()) {
      for (auto it = waiters_.begin(); it != same; ++it) ++(*it)->passed_over;
      chosen = same;
    }
  }
  Waiter* w = *chosen;
  waiters_.erase(chosen);
  w->conn = std::move(c);
  w->woken = true;
  // A wake callback runs while the pool's lock is held.
  if (w->cv) w->cv->notify_one();
  else w->wake();
}

// ROLLBACK runs before the lock is taken because it waits on the network. Its errors are swallowed
// and the connection's state is checked again. One still unhealthy or inside a transaction is
// closed, and its slot is freed for a waiter to create a new connection.
void Pool::give_back(std::unique_ptr<Connection> c) {
  // A connection must come back outside any transaction; one that cannot is dropped.
  try {
    if (c->healthy() && c->in_transaction()) c->exec("ROLLBACK");
  } catch (const std::exception&) {
  }
  std::lock_guard lock(mutex_);
  if (c->healthy() && !c->in_transaction()) {
    wake_first(std::move(c));
  } else {
    --created_;
    c.reset();
    wake_first(nullptr);
  }
}

}  // namespace vemra::db
