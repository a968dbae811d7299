// Parsing of the REST query protocol: the `select` list (columns, aliases, casts, JSON paths,
// embedded resources), filters with their operators and logic trees, `order`, `limit` and
// `offset`, for the top level and for each embedded resource. Nothing here touches SQL; the
// result is checked against the catalogue and turned into statements by sqlgen.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "http/message.hpp"

namespace vemra::rest {

// A request the protocol rejects: it carries the protocol's error code, message, details and
// hint and the HTTP status to answer with.
struct ApiError : std::runtime_error {
  ApiError(int status, std::string code, std::string message, std::string details = {},
           std::string hint = {})
      : std::runtime_error(message), status(status), code(std::move(code)),
        message(std::move(message)), details(std::move(details)), hint(std::move(hint)) {}
  int status;
  std::string code, message, details, hint;
  // Details that are structured rather than a sentence: JSON text sent as it is.
  std::string details_json;
};

// A malformed query (400, PGRST100).
ApiError parse_error(const std::string& details, const std::string& message =
                                                     "\"failed to parse filter\"");

struct JsonStep {
  bool as_text = false;  // ->> rather than ->
  std::string key;
  bool is_index = false;  // a whole number: an array element
};

// A column, optionally followed by a JSON path (col->a->>b).
struct FieldRef {
  std::string column;
  std::vector<JsonStep> path;
};

struct SelectField {
  std::string alias;  // empty: the column name (or the last JSON key)
  FieldRef field;     // column empty for count()
  std::string cast;   // empty or a type from the allowed list
  std::string aggregate;  // count, sum, avg, min or max: col.sum(), count()
};

struct EmbedNode;

struct SelectItem {
  enum class Kind { star, field, embed } kind = Kind::field;
  SelectField field;
  std::shared_ptr<EmbedNode> embed;
};

struct Condition {
  FieldRef field;
  bool negate = false;
  std::string op;        // eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, is,
                         // isdistinct, in, cs, cd, ov, sl, sr, nxr, nxl, adj, fts, plfts,
                         // phfts, wfts
  std::string quantifier;  // "", "any" or "all" (eq(any).{…})
  std::string language;    // text-search configuration, fts(english)
  std::string value;
  std::vector<std::string> list;  // for in and quantified operators
};

struct LogicTree;
using FilterNode = std::variant<Condition, std::shared_ptr<LogicTree>>;

struct LogicTree {
  bool is_or = false;
  bool negate = false;
  std::vector<FilterNode> children;
};

struct OrderTerm {
  FieldRef field;
  std::string relation;  // ordering by a to-one embedded column: relation(column)
  bool descending = false;
  std::optional<bool> nulls_first;
};

// One level of the requested tree: the top-level table or an embedded resource.
struct EmbedNode {
  std::string name;   // table (or foreign key column) to embed
  std::string alias;  // key in the output; empty means `name`
  std::string hint;   // !hint: a foreign key name or column
  bool inner = false;  // !inner
  bool spread = false;  // ...name(…)
  std::vector<SelectItem> select;
  std::vector<FilterNode> filters;  // AND-ed
  std::vector<OrderTerm> order;
  std::optional<long long> limit, offset;

  const std::string& key() const { return alias.empty() ? name : alias; }
};

// How result rows are written out (from the Accept header).
enum class RowFormat { json, json_without_nulls, csv };

// The reserved query parameters and the filters of a request, split by the level they apply to.
struct ReadRequest {
  EmbedNode root;
  RowFormat format = RowFormat::json;
  // Bytes of result rows a table read may return (0: no limit); past it the read fails.
  std::size_t max_result_bytes = 0;
  bool has_select = false;
  std::vector<std::string> columns;  // `columns=` for inserts
  std::vector<std::string> on_conflict;
  std::vector<std::pair<std::string, std::string>> extra;  // rpc GET arguments
};

std::vector<SelectItem> parse_select(const std::string& text);
FieldRef parse_field(const std::string& text);
// `value` of a filter parameter such as "not.in.(1,2)".
Condition parse_condition(const FieldRef& field, const std::string& value);
// The inside of or=(…) / and=(…).
std::shared_ptr<LogicTree> parse_logic(const std::string& text, bool is_or, bool negate);
std::vector<OrderTerm> parse_order(const std::string& text);
// `in.(a,"b,c")` items and `{a,b}` lists.
std::vector<std::string> parse_list(const std::string& text, char open, char close);

// Splits query parameters into the tree of levels. `rpc_args` receives parameters that name
// arguments of the function being called (GET rpc), the rest become filters.
ReadRequest parse_request(const http::QueryParams& params,
                          const std::vector<std::string>& rpc_arg_names = {});

}  // namespace vemra::rest
