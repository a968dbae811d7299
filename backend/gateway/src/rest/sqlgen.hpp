// Turns a parsed request into parameterised SQL. Every identifier that reaches the SQL text is
// looked up in the catalogue first and quoted; every value from the request is a bound
// parameter. Each statement yields one JSON text per output row (or one value for scalar
// procedures), built by PostgreSQL itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/pool.hpp"
#include "rest/catalogue.hpp"
#include "rest/parser.hpp"

namespace vemra::rest {

struct Prefer {
  enum class Return { unspecified, minimal, representation, headers_only } ret = Return::unspecified;
  enum class Count { none, exact, planned, estimated } count = Count::none;
  enum class Resolution { none, merge, ignore } resolution = Resolution::none;
  bool missing_default = false;
  bool rollback = false;
  bool single_object = false;  // params=single-object
  bool strict = false;         // handling=strict: unknown preferences are refused
  std::optional<long long> max_affected;  // honoured only with handling=strict
  std::vector<std::string> applied;  // preferences honoured, for Preference-Applied
  std::vector<std::string> invalid;  // preferences not understood
};

// The answer of a write that changed more rows than `Prefer: max-affected` allows (it is
// rolled back), or nothing.
std::optional<ApiError> max_affected_violation(const Prefer& prefer, long long affected);

Prefer parse_prefer(const std::vector<std::string>& header_values);

// How the rows of the main statement become the response body.
enum class Shape {
  rows,         // one JSON object per row: an array (or one object when asked for)
  scalar,       // one row, one JSON value: the body itself
  single_row,   // a function returning one composite: an object (null when no row)
  nothing,      // a void function: no body
};

struct Query {
  db::Statement main;
  std::optional<db::Statement> count;  // exact total, when asked for
  Shape shape = Shape::rows;
  // The main statement's rows carry the total in column 1, with a null column 2 on a lone
  // row when the page is empty (a procedure is called once for rows and count).
  bool total_in_rows = false;
  // An upsert into a table: the main statement's last column holds how many rows it inserted
  // (rather than updated or skipped), which decides between 201 and 200.
  bool inserted_in_last_column = false;
};

std::string quote_ident(const std::string& name);
std::string quote_literal(const std::string& text);
// A PostgreSQL array literal holding the given texts.
std::string array_literal(const std::vector<std::string>& items);

Query build_read(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                 bool want_count);
Query build_insert(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   const nlohmann::json& body, const Prefer& prefer, bool want_rows);
Query build_update(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   const nlohmann::json& body, bool want_rows);
Query build_delete(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   bool want_rows);
// `args` is the JSON object of named arguments (from the body, or the query for GET).
Query build_rpc(const Catalogue& cat, const std::string& function, const ReadRequest& req,
                const nlohmann::json& args, bool args_from_query, bool single_object,
                bool want_count);

// Names of every argument of the functions called `function` (for splitting GET queries).
std::vector<std::string> rpc_argument_names(const Catalogue& cat, const std::string& function);

}  // namespace vemra::rest
