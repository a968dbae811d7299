#include "db/pool.hpp"

#include <libpq-fe.h>

#include "core/log.hpp"

namespace vemra::db {

namespace {

Error error_from(const PGresult* r, PGconn* conn) {
  auto field = [&](int code) {
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return std::string(v ? v : "");
  };
  std::string state = field(PG_DIAG_SQLSTATE);
  std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) {
    message = conn ? PQerrorMessage(conn) : "database error";
    while (!message.empty() && message.back() == '\n') message.pop_back();
  }
  if (state.empty()) state = "08006";
  return Error(state, message, field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
}

}  // namespace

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
long Result::affected() const {
  const char* n = res_ ? PQcmdTuples(res_.get()) : "";
  return *n ? std::atol(n) : 0;
}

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

Connection::~Connection() {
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

void Connection::reset() {
  PQreset(conn_);
  lru_.clear();
  by_sql_.clear();
  if (healthy()) settings();
}

void Connection::exec(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  Result holder(r);
  auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw error_from(r, conn_);
}

const std::string& Connection::prepared_name(const std::string& sql,
                                             std::vector<std::string>* evicted, bool* fresh) {
  auto it = by_sql_.find(sql);
  if (it != by_sql_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    *fresh = false;
    return it->second->second;
  }
  while (lru_.size() >= cache_size_ && !lru_.empty()) {
    evicted->push_back(lru_.back().second);
    by_sql_.erase(lru_.back().first);
    lru_.pop_back();
  }
  lru_.emplace_front(sql, "vemra_" + std::to_string(++next_id_));
  by_sql_[sql] = lru_.begin();
  *fresh = true;
  return lru_.front().second;
}

void Connection::forget(const std::string& sql) {
  auto it = by_sql_.find(sql);
  if (it == by_sql_.end()) return;
  lru_.erase(it->second);
  by_sql_.erase(it);
}

std::vector<Result> Connection::pipeline(const std::vector<Statement>& statements) {
  if (!healthy()) throw Error("08006", "the database connection is closed");
  // Parameters travel as C strings: a NUL byte would silently cut a value short.
  for (const auto& st : statements)
    for (const auto& p : st.params)
      if (p && p->find('\0') != std::string::npos)
        throw Error("22021", "invalid byte sequence: a value contains a NUL character");
  if (PQenterPipelineMode(conn_) != 1) throw error_from(nullptr, conn_);

  // What was sent, in order, so that results can be matched up: a prepare, a deallocate, or
  // the execution of statement i.
  struct Sent {
    enum Kind { prepare, deallocate, execute } kind;
    std::size_t index;
  };
  std::vector<Sent> sent;
  std::vector<std::string> names(statements.size());
  bool send_failed = false;

  for (std::size_t i = 0; i < statements.size() && !send_failed; ++i) {
    const auto& st = statements[i];
    std::vector<std::string> evicted;
    bool fresh = false;
    names[i] = prepared_name(st.sql, &evicted, &fresh);
    for (auto& name : evicted) {
      std::string sql = "DEALLOCATE " + name;
      if (!PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        send_failed = true;
        break;
      }
      sent.push_back({Sent::deallocate, i});
    }
    if (send_failed) break;
    if (fresh) {
      if (!PQsendPrepare(conn_, names[i].c_str(), st.sql.c_str(), 0, nullptr)) {
        forget(st.sql);
        send_failed = true;
        break;
      }
      sent.push_back({Sent::prepare, i});
    }
    std::vector<const char*> values(st.params.size());
    for (std::size_t p = 0; p < st.params.size(); ++p)
      values[p] = st.params[p] ? st.params[p]->c_str() : nullptr;
    if (!PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(values.size()),
                             values.data(), nullptr, nullptr, 0)) {
      send_failed = true;
      break;
    }
    sent.push_back({Sent::execute, i});
  }
  if (PQpipelineSync(conn_) != 1) send_failed = true;
  if (send_failed) {
    Error e = error_from(nullptr, conn_);
    lru_.clear();
    by_sql_.clear();
    PQreset(conn_);
    throw e;
  }

  std::vector<Result> results(statements.size());
  std::optional<Error> failure;
  for (const auto& s : sent) {
    // Each command's results end with a null; a failed one reports its error first.
    PGresult* r;
    while ((r = PQgetResult(conn_)) != nullptr) {
      auto status = PQresultStatus(r);
      if (status == PGRES_FATAL_ERROR) {
        if (!failure) failure = error_from(r, conn_);
        if (s.kind == Sent::prepare) forget(statements[s.index].sql);
        PQclear(r);
      } else if (status == PGRES_PIPELINE_ABORTED) {
        if (s.kind == Sent::prepare) forget(statements[s.index].sql);
        PQclear(r);
      } else if (s.kind == Sent::execute) {
        results[s.index] = Result(r);
      } else {
        PQclear(r);
      }
    }
  }
  // The sync point.
  PGresult* r = PQgetResult(conn_);
  bool synced = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
  if (r) PQclear(r);
  PQexitPipelineMode(conn_);
  if (!synced) {
    log::warn("database pipeline lost its sync point; resetting the connection");
    lru_.clear();
    by_sql_.clear();
    PQreset(conn_);
    if (!failure) failure = Error("08006", "lost the database connection");
  }
  if (failure) throw *failure;
  return results;
}

Pool::Pool(std::string conninfo, std::size_t size, std::size_t statement_cache)
    : conninfo_(std::move(conninfo)), statement_cache_(statement_cache), size_(size) {}

Pool::Lease::~Lease() {
  if (conn_) pool_->give_back(std::move(conn_));
}

Pool::Lease Pool::acquire(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      if (!c->healthy()) c->reset();
      if (!c->healthy()) {
        lock.lock();
        --created_;
        available_.notify_one();
        throw Error("08006", "the database is not reachable");
      }
      return Lease(*this, std::move(c));
    }
    if (created_ < size_) {
      ++created_;
      lock.unlock();
      try {
        return Lease(*this, std::make_unique<Connection>(conninfo_, statement_cache_));
      } catch (...) {
        lock.lock();
        --created_;
        available_.notify_one();
        throw;
      }
    }
    if (available_.wait_for(lock, timeout) == std::cv_status::timeout && idle_.empty() &&
        created_ >= size_) {
      throw Error("08006", "timed out waiting for a database connection");
    }
  }
}

void Pool::give_back(std::unique_ptr<Connection> c) {
  // A connection must come back outside any transaction; one that cannot is dropped.
  try {
    if (c->healthy() && c->in_transaction()) c->exec("ROLLBACK");
  } catch (const std::exception&) {
  }
  std::lock_guard lock(mutex_);
  if (c->healthy() && !c->in_transaction()) {
    idle_.push_back(std::move(c));
  } else {
    --created_;
  }
  available_.notify_one();
}

}  // namespace vemra::db
