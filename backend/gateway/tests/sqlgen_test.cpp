/*
 * Tests the SQL builders against a fixed test catalogue: query parameters go through
 * parse_request, and a builder turns the result into SQL text plus a list of bound values. Reads
 * are checked by exact text or by fragments that must appear, with the bound values compared in
 * order. Failures are checked by the status and code on the thrown ApiError. Other cases cover the
 * separate count query, procedure calls and their result shapes, and the limits parse_prefer reads
 * from Prefer headers.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "rest/sqlgen.hpp"

using namespace vemra;
using namespace vemra::rest;

namespace {

// The catalogue is built once, on first use, and the same read-only copy serves every test in this
// file.
const Catalogue& cat() {
  static const Catalogue c = test::workspace_catalogue();
  return c;
}

// Follows the path of a read request: parse the query parameters, then build the SELECT; count set
// to true also asks for a count query.
Query read(const std::string& table, http::QueryParams params, bool count = false) {
  return build_read(cat(), table, parse_request(params), count);
}

std::vector<std::string> values(const db::Params& p) {
  std::vector<std::string> out;
  // A null parameter is written as <null> so expected lists can tell it apart from a value.
  for (auto& v : p) out.push_back(v ? *v : "<null>");
  return out;
}

}  // namespace

TEST(SqlGen, SimpleReadIsExact) {
  auto q = read("companies", {{"select", "id,name"}, {"id", "eq.c1"}});
  // The whole statement is compared: each row becomes JSON text through row_to_json over a
  // subquery aliased _r, the base table is t0, and c1 is bound as $1 rather than written into the
  // SQL.
  EXPECT_EQ(q.main.sql,
            "SELECT row_to_json(\"_r\")::text FROM (SELECT \"t0\".\"id\" AS \"id\", "
            "\"t0\".\"name\" AS \"name\" FROM \"public\".\"companies\" AS \"t0\" WHERE "
            "\"t0\".\"id\" = $1) AS \"_r\"");
  EXPECT_EQ(values(q.main.params), (std::vector<std::string>{"c1"}));
  EXPECT_FALSE(q.count);
}

TEST(SqlGen, ReadShapes) {
  struct Case {
    std::string table;
    http::QueryParams params;
    std::vector<std::string> fragments;
    std::vector<std::string> params_expected;
  };
  // Each case lists fragments that must appear and the exact bound values in order. Traced values:
  // tasks!inner with a tasks.title filter binds x twice, once in the embed and once in the EXISTS;
  // in.(a,"b,c") becomes the single array literal {"a","b,c"}; ilike *x* becomes %x%; the key
  // owner in data->>owner is bound as $4.
  std::vector<Case> cases = {
      {"memberships",
       {{"select", "company_id,role,companies(id,name,logo_url)"}, {"user_id", "eq.u1"},
        {"is_active", "eq.true"}},
       {"(SELECT row_to_json(", "FROM \"public\".\"companies\" AS \"t1\" WHERE \"t1\".\"id\" = "
        "\"t0\".\"company_id\" LIMIT 1", "AS \"companies\"",
        "\"t0\".\"user_id\" = $1 AND \"t0\".\"is_active\" = $2"},
       {"u1", "true"}},
      // One-to-many: an array, ordered and limited inside.
      {"projects",
       {{"select", "id,tasks(id,title)"}, {"tasks.order", "position.desc.nullslast"},
        {"tasks.limit", "3"}},
       {"coalesce(json_agg(", "'[]')", "ORDER BY \"t1\".\"position\" DESC NULLS LAST LIMIT $1",
        "\"t1\".\"project_id\" = \"t0\".\"id\""},
       {"3"}},
      // One-to-one from the referenced side: an object, not an array.
      {"projects", {{"select", "id,briefs(body)"}}, {"SELECT row_to_json("}, {}},
      {"projects",
       {{"select", "id,tasks!inner(id)"}, {"tasks.title", "eq.x"}},
       {"WHERE EXISTS (SELECT 1 FROM \"public\".\"tasks\" AS \"t2\" WHERE \"t2\".\"project_id\" = "
        "\"t0\".\"id\" AND \"t2\".\"title\" = $"},
       {"x", "x"}},
      {"projects",
       {{"select", "id,boss:profiles!manager_id(full_name)"}},
       {"\"t1\".\"id\" = \"t0\".\"manager_id\"", "AS \"boss\""},
       {}},
      {"projects",
       {{"select", "name,...companies(company:name)"}},
       {"(SELECT \"t1\".\"name\" FROM \"public\".\"companies\" AS \"t1\" WHERE \"t1\".\"id\" = "
        "\"t0\".\"company_id\") AS \"company\""},
       {}},
      {"projects",
       {{"id", "in.(a,\"b,c\")"}, {"name", "not.ilike.*x*"}, {"tags", "cs.{q,r}"},
        {"data->>owner", "is.null"}},
       {"\"t0\".\"id\" = ANY($1)", "NOT (\"t0\".\"name\" ILIKE $2)", "\"t0\".\"tags\" @> $3",
        "(\"t0\".\"data\" ->> $4::text) IS NULL"},
       {"{\"a\",\"b,c\"}", "%x%", "{q,r}", "owner"}},
      {"projects",
       {{"or", "(name.eq.a,and(company_id.eq.c,not.or(owner_id.is.null,manager_id.is.null)))"}},
       {"(\"t0\".\"name\" = $1 OR (\"t0\".\"company_id\" = $2 AND NOT (\"t0\".\"owner_id\" IS NULL "
        "OR \"t0\".\"manager_id\" IS NULL)))"},
       {"a", "c"}},
      {"roles",
       {{"order", "rank.desc,name"}, {"limit", "5"}, {"offset", "10"}},
       {"ORDER BY \"t0\".\"rank\" DESC, \"t0\".\"name\" ASC LIMIT $1 OFFSET $2"},
       {"5", "10"}},
      {"projects",
       {{"select", "id,companies(name)"}, {"order", "companies(name).desc"}},
       {"ORDER BY (SELECT \"t2\".\"name\" FROM \"public\".\"companies\" AS \"t2\""},
       {}},
      // Parents filtered by whether the embedded row is there.
      {"projects",
       {{"select", "id,companies(id)"}, {"companies", "not.is.null"}},
       {"WHERE EXISTS (SELECT 1 FROM \"public\".\"companies\""},
       {}},
  };
  for (const auto& c : cases) {
    auto q = read(c.table, c.params);
    for (const auto& f : c.fragments)
      EXPECT_NE(q.main.sql.find(f), std::string::npos) << f << "\n in: " << q.main.sql;
    EXPECT_EQ(values(q.main.params), c.params_expected) << q.main.sql;
  }
}

TEST(SqlGen, CountUsesTheSameFiltersWithoutPaging) {
  // The request carries limit 2, yet the count statement has only the company_id filter as $1 and
  // no LIMIT.
  auto q = read("roles", {{"company_id", "eq.c"}, {"limit", "2"}}, true);
  ASSERT_TRUE(q.count);
  EXPECT_EQ(q.count->sql,
            "SELECT count(*)::text FROM \"public\".\"roles\" AS \"t0\" WHERE \"t0\".\"company_id\" = $1");
  EXPECT_EQ(values(q.count->params), (std::vector<std::string>{"c"}));
}

TEST(SqlGen, UnknownNamesAndAmbiguityAreProtocolErrors) {
  struct Case {
    std::string table;
    http::QueryParams params;
    int status;
    std::string code;
  };
  // Each case gives the status and code the ApiError must carry: 404 for an unknown table, 300 for
  // embedding profiles from projects without naming a column, 400 for the rest.
  std::vector<Case> cases = {
      {"nope", {}, 404, "PGRST205"},
      {"companies", {{"select", "id,secret"}}, 400, "42703"},
      {"companies", {{"secret", "eq.1"}}, 400, "42703"},
      {"companies", {{"order", "secret"}}, 400, "42703"},
      {"companies", {{"select", "id,tasks(id)"}}, 400, "PGRST200"},
      {"projects", {{"select", "id,profiles(id)"}}, 300, "PGRST201"},
      // Select lists that would lose or invent values.
      {"projects", {{"select", "id,id"}}, 400, "42701"},
      {"projects", {{"select", "name,name:id"}}, 400, "42701"},
      {"projects", {{"select", "id,...tasks(id)"}}, 400, "42701"},
      {"projects", {{"select", "tasks(id),tasks(title)"}}, 400, "42712"},
      {"projects", {{"select", "id,nothing()"}}, 400, "PGRST200"},
      {"projects", {{"select", "count()"}}, 400, "PGRST123"},
      {"projects", {{"select", "id.max()"}}, 400, "PGRST123"},
      {"projects", {{"select", "id,tasks(id)"}, {"order", "tasks(title)"}}, 400, "PGRST118"},
  };
  for (const auto& c : cases) {
    try {
      read(c.table, c.params);
      // ADD_FAILURE records the miss without stopping the loop, so the cases after it still run.
      ADD_FAILURE() << c.code << " expected";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.status) << c.code;
      EXPECT_EQ(e.code, c.code);
    }
  }
}

TEST(SqlGen, HostileValuesOnlyEverBecomeParameters) {
  // The last entry takes an explicit length of 8 so the NUL byte stays inside the string instead
  // of ending it.
  const std::vector<std::string> hostile = {
      "x'); DROP TABLE companies; --", "\" OR 1=1 --", "$$1$$", "/* comment */", "a;b", "\\\\",
      std::string("nul\0byte", 8)};
  for (const auto& h : hostile) {
    // Writes h as a quoted list element, with a backslash before each quote and backslash; " OR
    // 1=1 -- becomes "\" OR 1=1 --".
    std::string quoted = "\"";
    for (char c : h) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted += "\"";
    auto q = read("companies", {{"name", "eq." + h}, {"id", "in.(" + quoted + ",b)"}});
    // The raw text must not occur in the SQL; it must come back unchanged as the first value, and
    // the in list as the same array literal array_literal builds from h and b.
    EXPECT_EQ(q.main.sql.find(h), std::string::npos) << h;
    EXPECT_EQ(values(q.main.params)[0], h);
    EXPECT_EQ(values(q.main.params)[1], array_literal({h, "b"}));
  }
  // An unquoted list that closes its own parenthesis is malformed, not SQL.
  EXPECT_THROW(read("companies", {{"id", "in.(x'); DROP TABLE companies; --)"}}), ApiError);
  // Thousands of values in one list: still one parameter.
  std::string list = "in.(";
  // Builds in.(0,1,...,4999); the comma goes before every value but the first.
  for (int i = 0; i < 5000; ++i) list += (i ? "," : "") + std::to_string(i);
  auto q = read("companies", {{"id", list + ")"}});
  EXPECT_EQ(q.main.params.size(), 1u);
  // Quotes in a name that is not in the catalogue never reach the SQL either.
  EXPECT_THROW(read("companies", {{"select", "\"id\"\"; drop\""}}), ApiError);
}

TEST(SqlGen, InsertUpsertUpdateDelete) {
  Prefer merge;
  merge.resolution = Prefer::Resolution::merge;
  // With merge resolution and on_conflict=id, the conflict branch sets each given column from
  // EXCLUDED; the last argument true is what adds RETURNING "t0".*.
  auto ins = build_insert(cat(), "profiles", parse_request({{"on_conflict", "id"}}),
                          {{"id", "u1"}, {"full_name", "Ana"}}, merge, true);
  EXPECT_NE(ins.main.sql.find("INSERT INTO \"public\".\"profiles\" AS \"t0\" (\"full_name\", \"id\")"),
            std::string::npos)
      << ins.main.sql;
  EXPECT_NE(ins.main.sql.find("ON CONFLICT (\"id\") DO UPDATE SET \"full_name\" = "
                              "EXCLUDED.\"full_name\", \"id\" = EXCLUDED.\"id\""),
            std::string::npos);
  EXPECT_NE(ins.main.sql.find("RETURNING \"t0\".*"), std::string::npos);
  // A single object is bound as a one-element JSON array, its keys in the order full_name then id,
  // the same order as the column list.
  EXPECT_EQ(values(ins.main.params)[0], R"([{"full_name":"Ana","id":"u1"}])");

  Prefer ignore;
  ignore.resolution = Prefer::Resolution::ignore;
  ignore.missing_default = true;
  auto many = build_insert(cat(), "companies", parse_request({{"columns", "\"id\",\"name\""}}),
                           nlohmann::json::array({{{"name", "A"}}, {{"id", "x"}, {"name", "B"}}}),
                           ignore, false);
  // The columns parameter fixes the list to id and name; with missing_default the first row, which
  // has no id, gets gen_random_uuid() rather than null, and ignore resolution gives DO NOTHING.
  EXPECT_NE(many.main.sql.find("CASE WHEN \"_j\".\"v\" ? 'id' THEN \"_p\".\"id\" ELSE "
                               "gen_random_uuid() END"),
            std::string::npos)
      << many.main.sql;
  EXPECT_NE(many.main.sql.find("ON CONFLICT (\"id\") DO NOTHING RETURNING"), std::string::npos);
  // An upsert reports how many rows it inserted, for the 201/200 choice.
  EXPECT_TRUE(many.inserted_in_last_column);
  // Beside the total count, the statement returns the number of _u rows flagged _inserted as its
  // last column.
  EXPECT_NE(many.main.sql.find("SELECT count(*)::text, (SELECT count(*) FROM \"_u\" WHERE \"_inserted\")"),
            std::string::npos)
      << many.main.sql;

  // Without a columns parameter, rows with differing keys are refused, as are a column the
  // catalogue lacks and an array holding a non-object.
  EXPECT_THROW(build_insert(cat(), "companies", parse_request({}),
                            nlohmann::json::array({{{"name", "A"}}, {{"id", "x"}}}), Prefer{}, false),
               ApiError);  // rows with different keys
  EXPECT_THROW(build_insert(cat(), "companies", parse_request({}), {{"secret", 1}}, Prefer{}, false),
               ApiError);
  EXPECT_THROW(build_insert(cat(), "companies", parse_request({}), nlohmann::json::array({1}),
                            Prefer{}, false),
               ApiError);

  auto upd = build_update(cat(), "memberships",
                          parse_request({{"company_id", "eq.c"}, {"user_id", "eq.u"}}),
                          {{"is_active", false}}, false);
  EXPECT_NE(upd.main.sql.find("UPDATE \"public\".\"memberships\" AS \"t0\" SET \"is_active\" = "
                              "\"_p\".\"is_active\" FROM jsonb_populate_record("),
            std::string::npos)
      << upd.main.sql;
  // Filter values are numbered from $2, and with the last argument false the statement returns 1
  // per row instead of the rows.
  EXPECT_NE(upd.main.sql.find("WHERE \"t0\".\"company_id\" = $2 AND \"t0\".\"user_id\" = $3 "
                              "RETURNING 1"),
            std::string::npos);

  auto del = build_delete(cat(), "roles", parse_request({{"id", "eq.r"}, {"select", "id"}}), true);
  EXPECT_NE(del.main.sql.find("DELETE FROM \"public\".\"roles\" AS \"t0\" WHERE \"t0\".\"id\" = "
                              "$1 RETURNING \"t0\".*"),
            std::string::npos);
}

TEST(SqlGen, ProcedureCalls) {
  // Arguments go by name with a type cast, cid as $1::uuid, and the call sits in a MATERIALIZED
  // CTE _s so select and order apply to its rows as to a table.
  auto team = build_rpc(cat(), "get_team_members_with_emails",
                        parse_request({{"select", "email"}, {"order", "role_rank.desc"}}),
                        {{"cid", "c1"}}, false, false, false);
  EXPECT_EQ(team.shape, Shape::rows);
  EXPECT_NE(team.main.sql.find("WITH \"_s\" AS MATERIALIZED (SELECT * FROM "
                               "\"public\".\"get_team_members_with_emails\"(\"cid\" := "
                               "$1::uuid))"),
            std::string::npos)
      << team.main.sql;
  EXPECT_NE(team.main.sql.find("FROM \"_s\" AS \"t0\" ORDER BY \"t0\".\"role_rank\" DESC"),
            std::string::npos);
  EXPECT_FALSE(team.total_in_rows);

  // Counted: the function is called once, its rows feed both the page and the total.
  auto counted = build_rpc(cat(), "get_team_members_with_emails",
                           parse_request({{"select", "email"}, {"limit", "1"}}), {{"cid", "c1"}},
                           false, false, true);
  // The last flag puts the total into the rows: a count over _s is joined laterally onto the page,
  // and first and last positions of the name being equal show the function written only once.
  EXPECT_TRUE(counted.total_in_rows);
  const auto& sql = counted.main.sql;
  EXPECT_EQ(sql.find("get_team_members_with_emails"), sql.rfind("get_team_members_with_emails"));
  EXPECT_NE(sql.find("SELECT count(*) AS \"n\" FROM \"_s\""), std::string::npos) << sql;
  EXPECT_NE(sql.find("LEFT JOIN LATERAL"), std::string::npos);

  auto scalar = build_rpc(cat(), "count_members", parse_request({}), {{"cid", "c1"}}, false,
                          false, false);
  // count_members gives the scalar shape, wrapped in to_json; touch gives the nothing shape.
  EXPECT_EQ(scalar.shape, Shape::scalar);
  EXPECT_EQ(scalar.main.sql,
            "SELECT to_json(\"public\".\"count_members\"(\"cid\" := $1::uuid))::text");

  auto vd = build_rpc(cat(), "touch", parse_request({}), nlohmann::json::object(), false, false,
                      false);
  EXPECT_EQ(vd.shape, Shape::nothing);

  auto arr = build_rpc(cat(), "tagged", parse_request({{"select", "id,companies(name)"}}),
                       {{"tags", {"a", "b\"c", nullptr}}}, false, false, false);
  // The values a, b"c and null become the array literal {"a","b\"c",NULL}.
  EXPECT_EQ(values(arr.main.params)[0], "{\"a\",\"b\\\"c\",NULL}");
  EXPECT_NE(arr.main.sql.find("AS \"companies\""), std::string::npos);  // embeds from rows

  struct Bad {
    std::string fn;
    nlohmann::json args;
    std::string code;
  };
  // An unknown function, a missing cid, an extra argument x and a body that is not an object all
  // give 404 with one code; only an empty argument name gives 400.
  for (const auto& b : std::vector<Bad>{{"nope", nlohmann::json::object(), "PGRST202"},
                                        {"count_members", nlohmann::json::object(), "PGRST202"},
                                        {"count_members", {{"cid", "c"}, {"x", 1}}, "PGRST202"},
                                        {"count_members", {{"cid", "c"}, {"", 1}}, "PGRST100"},
                                        {"count_members", "raw text", "PGRST202"}}) {
    try {
      build_rpc(cat(), b.fn, parse_request({}), b.args, false, false, false);
      ADD_FAILURE() << b.fn;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code, b.code);
      EXPECT_EQ(e.status, b.code == "PGRST100" ? 400 : 404);
    }
  }
}

TEST(SqlGen, PreferencesAndTheirLimits) {
  // Each header value is a separate string holding comma-separated preferences; max-affected is
  // kept because handling=strict is present.
  auto strict = parse_prefer({"handling=strict, max-affected=3", "return=representation"});
  EXPECT_EQ(strict.max_affected, 3);
  // Exactly 3 affected rows stays within the limit; 4 gives an error whose details state the
  // count.
  EXPECT_FALSE(max_affected_violation(strict, 3));
  auto over = max_affected_violation(strict, 4);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->code, "PGRST124");
  EXPECT_EQ(over->details, "The query affects 4 rows");

  // Without strict handling the limit is not a promise the server makes.
  auto lenient = parse_prefer({"max-affected=1"});
  // Without handling=strict the limit is dropped and nothing is recorded as applied.
  EXPECT_FALSE(lenient.max_affected);
  EXPECT_FALSE(max_affected_violation(lenient, 100));
  EXPECT_TRUE(lenient.applied.empty());

  // Under strict handling, a negative or empty max-affected, an unknown count value and an unknown
  // bare token each fail with the same code.
  for (const std::string& bad : {"handling=strict,max-affected=-1", "handling=strict,max-affected=",
                                 "handling=strict, count=everything", "handling=strict,x"}) {
    try {
      parse_prefer({bad});
      ADD_FAILURE() << bad;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code, "PGRST122") << bad;
    }
  }
}
