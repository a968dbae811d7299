// The statement cache of one connection against a real PostgreSQL (VEMRA_TEST_PG, a connection
// string; scripts/test-layer cpp starts a throw-away cluster for it). Pipelines here overlap on
// one connection the way shared read lanes make them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "db/pool.hpp"

using vemra::db::Connection;
using vemra::db::Error;
using vemra::db::Statement;

namespace {

std::string conninfo() {
  const char* v = std::getenv("VEMRA_TEST_PG");
  return v ? v : "";
}

// Statements the server holds for this session, read outside the cache.
int server_statements(Connection& c) {
  PGresult* r = PQexec(c.native(), "select count(*) from pg_prepared_statements");
  int n = std::atoi(PQgetvalue(r, 0, 0));
  PQclear(r);
  return n;
}

const Statement failing{"select 1 / (0 * $1::int)", {"1"}};
Statement plus_one(const std::string& v) { return {"select $1::int + 1", {v}}; }

class PgConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (conninfo().empty()) GTEST_SKIP() << "VEMRA_TEST_PG is not set";
  }
};

}  // namespace

TEST_F(PgConnection, APrepareAbortedInOnePipelineNeverFailsAnotherInFlight) {
  Connection c(conninfo(), 8);
  std::vector<Statement> first{failing, plus_one("1")};
  std::vector<Statement> second{plus_one("2")};
  Connection::Run a, b;
  // The second pipeline is sent while the first, which prepares the statement, is in flight;
  // the first fails before its prepare runs, so the name never exists on the server.
  c.start(a, first);
  c.start(b, second);
  ASSERT_TRUE(c.take(a, true));
  c.close(a);
  ASSERT_TRUE(c.take(b, true));
  c.close(b);
  try {
    c.finish(a);
    FAIL() << "the first pipeline should fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.sqlstate, "22012");
  }
  auto results = c.finish(b);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get(0, 0), "3");

  // Later pipelines prepare it afresh, once, and reuse it (beside the failing statement, whose
  // prepare succeeded).
  EXPECT_EQ(c.pipeline({plus_one("3")})[0].get(0, 0), "4");
  EXPECT_EQ(c.pipeline({plus_one("4")})[0].get(0, 0), "5");
  EXPECT_EQ(server_statements(c), 2);
}

TEST_F(PgConnection, StaysBoundedWhenFailuresAbortItsPreparesAndDeallocates) {
  const std::size_t cache = 3;
  Connection c(conninfo(), cache);
  for (int i = 0; i < 40; ++i) {
    std::string sql = "select $1::int + " + std::to_string(i);
    // Each new text evicts an older one; every other round a failure ahead of it aborts both
    // the eviction's DEALLOCATE and the PREPARE.
    if (i % 2 == 0) {
      EXPECT_THROW(c.pipeline({failing, Statement{sql, {"1"}}}), Error);
    }
    EXPECT_EQ(c.pipeline({Statement{sql, {"1"}}})[0].get(0, 0), std::to_string(1 + i));
  }
  // At most the cache plus the DEALLOCATEs that the last failure left for the next pipeline.
  EXPECT_LE(server_statements(c), static_cast<int>(cache) + 1);
  EXPECT_EQ(c.pipeline({plus_one("0")})[0].get(0, 0), "1");
  EXPECT_LE(server_statements(c), static_cast<int>(cache));
}
