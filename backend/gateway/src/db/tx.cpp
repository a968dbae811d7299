/*
 * Frames a caller's statements as a transaction run under an Actor: BEGIN and a set_config
 * statement go in front on the first round trip, COMMIT goes last on the committing one, and their
 * results are stripped before returning. set_config with true makes each setting local, so it ends
 * with the transaction and does not reach the pooled connection's next user. Tx holds its Lease
 * for its whole life. open_ records that BEGIN was sent and done_ that the transaction ended;
 * after a failure it is rolled back and takes no more statements.
 */
#include "db/tx.hpp"

#include <iterator>

namespace vemra::db {

namespace {
const std::string kBegin = "BEGIN";
const std::string kCommit = "COMMIT";
const std::string kSettings =
    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('request.method', $3, true), set_config('request.path', $4, true)";
// $5 is the timeout in milliseconds as bare digits, for example 8000 becomes '8000', which
// statement_timeout reads as milliseconds.
const std::string kReadSettings = kSettings + ", set_config('statement_timeout', $5, true)";
}  // namespace

Statement settings_statement(const Actor& actor) {
  return Statement{kSettings, {actor.role, actor.claims_json, actor.method, actor.path}};
}

Statement read_settings_statement(const Actor& actor, std::chrono::milliseconds timeout) {
  return Statement{kReadSettings, {actor.role, actor.claims_json, actor.method, actor.path,
                                   std::to_string(timeout.count())}};
}

// `open` is set as soon as BEGIN is framed, before anything is sent. The returned count, for
// example 2, tells the caller how many leading results to drop.
std::size_t frame_statements(std::vector<Statement>& statements, const Actor& actor, bool& open,
                             bool commit, std::chrono::milliseconds read_timeout) {
  std::size_t lead = 0;
  if (!open) {
    std::vector<Statement> opening{
        Statement{kBegin, {}}, read_timeout.count() > 0 ? read_settings_statement(actor, read_timeout)
                                                        : settings_statement(actor)};
    statements.insert(statements.begin(), std::make_move_iterator(opening.begin()),
                      std::make_move_iterator(opening.end()));
    lead = opening.size();
    open = true;
  }
  if (commit) statements.push_back(Statement{kCommit, {}});
  return lead;
}

Tx::Tx(Pool& pool, Actor actor) : lease_(pool.acquire()), actor_(std::move(actor)) {}

Tx::~Tx() {
  if (open_ && !done_) {
    try {
      rollback();
    } catch (...) {
    }
  }
}

// No read timeout is passed, so writes get the plain settings. Example: a first run_and_commit of
// 3 statements sends 6, drops COMMIT's result, then drops BEGIN's and the settings', which leaves
// 3.
std::vector<Result> Tx::send(std::vector<Statement> statements, bool commit) {
  if (done_) throw Error("25000", "the transaction has already ended");
  std::size_t lead = frame_statements(statements, actor_, open_, commit);
  std::vector<Result> results;
  try {
    results = lease_->pipeline(statements);
  } catch (...) {
    done_ = true;
    // A connection that still reports an open transaction is rolled back here, so it goes back to
    // the pool outside one.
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
  // done_ is set before the ROLLBACK so that if it throws, the destructor does not try again.
  done_ = true;
  lease_->exec("ROLLBACK");
}

}  // namespace vemra::db
