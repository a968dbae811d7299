// One database transaction run as a request role with the caller's JWT claims set, so that
// auth.uid() and the row rules decide. Statements go out pipelined: the transaction start,
// the settings and the first statements travel together.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "db/pool.hpp"

namespace vemra::db {

struct Actor {
  std::string role;         // anon, authenticated or service_role
  std::string claims_json;  // the JWT claims, as JSON text
  std::string method;       // request.method, for procedures that look at it
  std::string path;         // request.path
};

// The statement that sets the role and the request settings for the rest of the transaction.
Statement settings_statement(const Actor& actor);
// The same for a read, which also gets its own, shorter, statement timeout.
Statement read_settings_statement(const Actor& actor, std::chrono::milliseconds timeout);

// Frames `statements` for one round trip of a transaction as `actor`: BEGIN and the settings
// first when `open` is false (then sets it), COMMIT last when `commit`. A non-zero
// `read_timeout` frames a read. Returns how many statements were put in front.
std::size_t frame_statements(std::vector<Statement>& statements, const Actor& actor, bool& open,
                             bool commit,
                             std::chrono::milliseconds read_timeout = std::chrono::milliseconds(0));

class Tx {
 public:
  Tx(Pool& pool, Actor actor);
  ~Tx();  // rolls back when neither commit() nor rollback() ran
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  // Runs statements inside the transaction; the first call also opens it. Throws Error (the
  // transaction is then rolled back).
  std::vector<Result> run(const std::vector<Statement>& statements);
  // Runs statements and commits, all in one round trip.
  std::vector<Result> run_and_commit(const std::vector<Statement>& statements);
  Result one(const Statement& statement) { return run({statement}).front(); }
  void commit();
  void rollback();

 private:
  std::vector<Result> send(std::vector<Statement> statements, bool commit);

  Pool::Lease lease_;
  Actor actor_;
  bool open_ = false;
  bool done_ = false;
};

}  // namespace vemra::db
