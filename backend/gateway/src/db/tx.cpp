#include "db/tx.hpp"

namespace vemra::db {

namespace {
const std::string kBegin = "BEGIN";
const std::string kCommit = "COMMIT";
const std::string kSettings =
    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('request.method', $3, true), set_config('request.path', $4, true)";
}  // namespace

Tx::Tx(Pool& pool, Actor actor) : lease_(pool.acquire()), actor_(std::move(actor)) {}

Tx::~Tx() {
  if (open_ && !done_) {
    try {
      rollback();
    } catch (...) {
    }
  }
}

std::vector<Result> Tx::send(std::vector<Statement> statements, bool commit) {
  if (done_) throw Error("25000", "the transaction has already ended");
  std::size_t lead = 0;
  if (!open_) {
    statements.insert(statements.begin(),
                      {Statement{kBegin, {}},
                       Statement{kSettings, {actor_.role, actor_.claims_json, actor_.method,
                                             actor_.path}}});
    lead = 2;
    open_ = true;
  }
  if (commit) statements.push_back(Statement{kCommit, {}});
  std::vector<Result> results;
  try {
    results = lease_->pipeline(statements);
  } catch (...) {
    done_ = true;
    if (lease_->healthy() && lease_->in_transaction()) {
      try {
        lease_->exec("ROLLBACK");
      } catch (...) {
      }
    }
    throw;
  }
  if (commit) {
    done_ = true;
    results.pop_back();
  }
  results.erase(results.begin(), results.begin() + static_cast<long>(lead));
  return results;
}

std::vector<Result> Tx::run(const std::vector<Statement>& statements) {
  return send(statements, false);
}

std::vector<Result> Tx::run_and_commit(const std::vector<Statement>& statements) {
  return send(statements, true);
}

void Tx::commit() {
  if (done_) return;
  if (!open_) {
    done_ = true;
    return;
  }
  send({}, true);
}

void Tx::rollback() {
  if (done_ || !open_) {
    done_ = true;
    return;
  }
  done_ = true;
  lease_->exec("ROLLBACK");
}

}  // namespace vemra::db
