#include "rest/catalogue.hpp"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "db/tx.hpp"

namespace vemra::rest {

const Column* Table::column(const std::string& n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

bool Table::is_unique(const std::vector<std::string>& cols) const {
  for (const auto& key : unique_keys) {
    bool inside = !key.empty() && std::all_of(key.begin(), key.end(), [&](const std::string& k) {
      return std::find(cols.begin(), cols.end(), k) != cols.end();
    });
    if (inside) return true;
  }
  return false;
}

const Table* Catalogue::table(const std::string& n) const {
  auto it = tables.find(n);
  return it == tables.end() ? nullptr : &it->second;
}

std::vector<const Function*> Catalogue::functions_named(const std::string& n) const {
  std::vector<const Function*> out;
  auto [a, b] = functions.equal_range(n);
  for (auto it = a; it != b; ++it) out.push_back(&it->second);
  return out;
}

namespace {

// One query gathers everything as JSON, so a reload is a single round trip.
const char* kCatalogueSql = R"SQL(
WITH rels AS (
  SELECT c.oid, c.relname, c.relkind
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname = $1 AND c.relkind IN ('r', 'v', 'm', 'f', 'p')
)
SELECT json_build_object(
  'tables', coalesce((SELECT json_agg(json_build_object(
      'name', r.relname,
      'view', r.relkind IN ('v', 'm'),
      'columns', coalesce((SELECT json_agg(json_build_object(
          'name', a.attname,
          'type', format_type(a.atttypid, a.atttypmod),
          'nullable', NOT a.attnotnull,
          'default', pg_get_expr(d.adbin, d.adrelid),
          'generated', a.attgenerated <> '' OR a.attidentity = 'a')
        ORDER BY a.attnum)
        FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
        WHERE a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped), '[]'),
      'keys', coalesce((SELECT json_agg(json_build_object(
          'primary', k.contype = 'p',
          'columns', (SELECT json_agg(a.attname ORDER BY u.ord)
                      FROM unnest(k.conkey) WITH ORDINALITY u(num, ord)
                      JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum = u.num)))
        FROM pg_constraint k WHERE k.conrelid = r.oid AND k.contype IN ('p', 'u')), '[]')
    )) FROM rels r), '[]'),
  'fkeys', coalesce((SELECT json_agg(json_build_object(
      'name', k.conname,
      'table', src.relname,
      'columns', (SELECT json_agg(a.attname ORDER BY u.ord)
                  FROM unnest(k.conkey) WITH ORDINALITY u(num, ord)
                  JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.num),
      'ref_table', dst.relname,
      'ref_columns', (SELECT json_agg(a.attname ORDER BY u.ord)
                      FROM unnest(k.confkey) WITH ORDINALITY u(num, ord)
                      JOIN pg_attribute a ON a.attrelid = k.confrelid AND a.attnum = u.num)))
    FROM pg_constraint k
    JOIN rels src ON src.oid = k.conrelid
    JOIN rels dst ON dst.oid = k.confrelid
    WHERE k.contype = 'f'), '[]'),
  'functions', coalesce((SELECT json_agg(json_build_object(
      'name', p.proname,
      'arg_names', coalesce(to_json(p.proargnames), '[]'::json),
      'arg_modes', coalesce(to_json(p.proargmodes::text[]), '[]'::json),
      'all_arg_types', coalesce((SELECT json_agg(format_type(t, NULL) ORDER BY o)
                                 FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                                 WITH ORDINALITY x(t, o)), '[]'),
      'n_args', p.pronargs,
      'n_defaults', p.pronargdefaults,
      'returns', format_type(p.prorettype, NULL),
      'returns_set', p.proretset,
      'composite', rt.typtype = 'c' OR (rt.oid = 'record'::regtype),
      'void', p.prorettype = 'void'::regtype,
      'return_table', (SELECT rc.relname FROM pg_class rc JOIN pg_namespace rn ON rn.oid = rc.relnamespace
                       WHERE rc.oid = rt.typrelid AND rn.nspname = $1 AND rc.relkind IN ('r','v','m','p')),
      'volatile', p.provolatile = 'v'))
    FROM pg_proc p
    JOIN pg_namespace n ON n.oid = p.pronamespace
    JOIN pg_type rt ON rt.oid = p.prorettype
    WHERE n.nspname = $1 AND p.prokind = 'f'), '[]')
)::text
)SQL";

std::vector<std::string> strings(const nlohmann::json& a) {
  std::vector<std::string> out;
  if (a.is_array())
    for (const auto& v : a)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

Catalogue Catalogue::load(db::Pool& pool, const std::string& schema) {
  db::Tx tx(pool, db::Actor{"service_role", "{\"role\":\"service_role\"}", "GET", "catalogue"});
  auto res = tx.run_and_commit({db::Statement{kCatalogueSql, {schema}}}).front();
  auto j = nlohmann::json::parse(res.get(0, 0));

  Catalogue c;
  c.schema = schema;
  for (const auto& t : j["tables"]) {
    Table table;
    table.schema = schema;
    table.name = t["name"];
    table.is_view = t["view"];
    for (const auto& col : t["columns"]) {
      Column column;
      column.name = col["name"];
      column.type = col["type"];
      column.nullable = col["nullable"];
      if (col["default"].is_string()) column.default_sql = col["default"].get<std::string>();
      column.generated = col["generated"];
      table.columns.push_back(std::move(column));
    }
    for (const auto& k : t["keys"]) {
      auto cols = strings(k["columns"]);
      if (k["primary"].get<bool>()) table.primary_key = cols;
      table.unique_keys.push_back(cols);
    }
    c.tables[table.name] = std::move(table);
  }
  for (const auto& f : j["fkeys"]) {
    c.foreign_keys.push_back(ForeignKey{f["name"], f["table"], strings(f["columns"]),
                                        f["ref_table"], strings(f["ref_columns"])});
  }
  for (const auto& f : j["functions"]) {
    Function fn;
    fn.schema = schema;
    fn.name = f["name"];
    auto names = strings(f["arg_names"]);
    auto modes = strings(f["arg_modes"]);
    auto types = strings(f["all_arg_types"]);
    int n_args = f["n_args"];
    int n_defaults = f["n_defaults"];
    // Input arguments are those with mode i, b or v (or all, when no modes are recorded).
    int input_index = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
      std::string mode = i < modes.size() ? modes[i] : "i";
      if (mode == "o" || mode == "b" || mode == "t") {
        Column out;
        out.name = i < names.size() ? names[i] : "";
        out.type = types[i];
        fn.out_columns.push_back(std::move(out));
      }
      if (mode != "i" && mode != "b" && mode != "v") continue;
      FunctionArg arg;
      arg.name = i < names.size() ? names[i] : "";
      arg.type = types[i];
      arg.has_default = input_index >= n_args - n_defaults;
      fn.args.push_back(std::move(arg));
      ++input_index;
    }
    fn.return_type = f["returns"];
    fn.returns_set = f["returns_set"];
    fn.returns_composite = f["composite"];
    fn.returns_void = f["void"];
    if (f["return_table"].is_string()) fn.return_table = f["return_table"].get<std::string>();
    fn.is_volatile = f["volatile"];
    if (fn.return_table && fn.out_columns.empty()) {
      if (auto it = c.tables.find(*fn.return_table); it != c.tables.end())
        fn.out_columns = it->second.columns;
    }
    c.functions.emplace(fn.name, std::move(fn));
  }
  return c;
}

namespace {
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::shared_ptr<const Catalogue> CatalogueStore::get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void CatalogueStore::reload() {
  auto fresh = std::make_shared<const Catalogue>(Catalogue::load(pool_));
  std::lock_guard lock(mutex_);
  current_ = std::move(fresh);
  loaded_at_ms_ = now_ms();
}

void CatalogueStore::reload_if_older(long min_age_ms) {
  {
    std::lock_guard lock(mutex_);
    if (now_ms() - loaded_at_ms_ < min_age_ms) return;
    loaded_at_ms_ = now_ms();  // one reload at a time
  }
  reload();
}

void CatalogueStore::set(Catalogue c) {
  std::lock_guard lock(mutex_);
  current_ = std::make_shared<const Catalogue>(std::move(c));
  loaded_at_ms_ = now_ms();
}

}  // namespace vemra::rest
