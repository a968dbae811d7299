/*
 * Builds the REST catalogue of one schema from a single pg_catalog query and keeps the current
 * copy for concurrent readers. Catalogue::load runs the query, turns the returned JSON into
 * tables, foreign keys and functions, then passes views through trace_views so they take on the
 * keys of the base columns they show. CatalogueStore holds the result as a shared pointer to a
 * const catalogue under one mutex: readers copy the pointer, and reload, refresh_since and set
 * replace it. Each load is stamped with the steady-clock time it started, and a result never
 * replaces one from a later-started load.
 */
#include "rest/catalogue.hpp"

#include <algorithm>
#include <chrono>
#include <set>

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
    // True when every column of some unique key appears in cols: keys {id} and {a,b} with cols
    // {a,b,c} give true through {a,b}. Empty keys are skipped, since all_of over an empty key
    // would match any cols.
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

// Names may be overloaded, so every function with the name is returned, in multimap order; the
// vector is empty when there is none.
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
          -- An identity column's default, so that missing=default can fill it.
          'default', CASE WHEN a.attidentity = 'd' THEN
                       format('nextval(%L::regclass)', pg_get_serial_sequence(format('%I.%I', $1::text, r.relname), a.attname))
                     ELSE pg_get_expr(d.adbin, d.adrelid) END,
          'generated', a.attgenerated <> '' OR a.attidentity = 'a')
        ORDER BY a.attnum)
        FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
        WHERE a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped), '[]'),
      'keys', coalesce((SELECT json_agg(json_build_object(
          'primary', k.contype = 'p',
          'columns', (SELECT json_agg(a.attname ORDER BY u.ord)
                      FROM unnest(k.conkey) WITH ORDINALITY u(num, ord)
                      JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum = u.num)))
        FROM pg_constraint k WHERE k.conrelid = r.oid AND k.contype IN ('p', 'u')), '[]'),
      -- For a view: the base tables and columns it reads.
      'base_columns', coalesce((SELECT json_agg(DISTINCT jsonb_build_object('table', t.relname, 'column', a.attname))
        FROM pg_rewrite w
        JOIN pg_depend dep ON dep.classid = 'pg_rewrite'::regclass AND dep.objid = w.oid
          AND dep.refclassid = 'pg_class'::regclass AND dep.refobjsubid > 0
        JOIN rels t ON t.oid = dep.refobjid AND t.oid <> r.oid
        JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = dep.refobjsubid
        WHERE w.ev_class = r.oid AND r.relkind IN ('v', 'm')), '[]')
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
      'arg_composite', coalesce((SELECT json_agg(at.typtype = 'c' ORDER BY o)
                                 FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                                 WITH ORDINALITY x(t, o) JOIN pg_type at ON at.oid = x.t), '[]'),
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

// Keeps only the string elements of a JSON array; anything that is not an array gives an empty
// vector.
std::vector<std::string> strings(const nlohmann::json& a) {
  std::vector<std::string> out;
  if (a.is_array())
    for (const auto& v : a)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// view -> base table -> the base columns it reads.
using ViewBases = std::map<std::string, std::map<std::string, std::set<std::string>>>;

// A view shows a base column when it reads it and has a column of the same name (renamed
// columns are not traced). The view then takes part in the base table's keys: its unique
// keys, the foreign keys it holds and those pointing at it. Views of views are traced by
// repeating until nothing changes.
void trace_views(Catalogue& c, const ViewBases& bases) {
  // True when the view reads every given column of base and also has a column of that exact name;
  // a view missing from bases, or a base it does not read, gives false.
  auto shows = [&](const std::string& view, const std::string& base,
                   const std::vector<std::string>& cols) {
    auto v = bases.find(view);
    if (v == bases.end()) return false;
    auto b = v->second.find(base);
    const Table* t = c.table(view);
    return b != v->second.end() && t && std::all_of(cols.begin(), cols.end(), [&](const std::string& col) {
      return b->second.count(col) && t->column(col);
    });
  };
  // At most four rounds; a round can carry keys one view level further, because a view may be
  // scanned before the view it reads has gained its keys. The loop stops early once a round adds
  // nothing.
  for (int round = 0; round < 4; ++round) {
    bool changed = false;
    auto known = [&](const ForeignKey& k) {
      return std::any_of(c.foreign_keys.begin(), c.foreign_keys.end(), [&](const ForeignKey& f) {
        return f.table == k.table && f.ref_table == k.ref_table && f.columns == k.columns &&
               f.ref_columns == k.ref_columns && f.name == k.name;
      });
    };
    // New keys are gathered here and appended after the scan, because pushing into c.foreign_keys
    // while iterating over it would invalidate the loop's iterators.
    std::vector<ForeignKey> added;
    for (const auto& [view, per_base] : bases) {
      for (const auto& [base, cols] : per_base) {
        const Table* b = c.table(base);
        if (!b) continue;
        Table& v = c.tables[view];
        // Example: base orders has unique key {id}; a view that reads orders.id and has a column
        // id gains {id}, and it becomes the view's primary key if it was the base's primary key
        // and the view had none yet.
        for (const auto& key : b->unique_keys) {
          if (shows(view, base, key) &&
              std::find(v.unique_keys.begin(), v.unique_keys.end(), key) == v.unique_keys.end()) {
            v.unique_keys.push_back(key);
            if (key == b->primary_key && v.primary_key.empty()) v.primary_key = key;
            changed = true;
          }
        }
        for (const auto& fk : c.foreign_keys) {
          if (fk.table == base && shows(view, base, fk.columns)) {
            // Outgoing key: the same columns and target, with the view as the referencing table.
            ForeignKey k{fk.name, view, fk.columns, fk.ref_table, fk.ref_columns};
            if (!known(k)) added.push_back(k);
          }
          if (fk.ref_table == base && shows(view, base, fk.ref_columns)) {
            // Incoming key: the referencing table stays, and the view becomes the target.
            ForeignKey k{fk.name, fk.table, fk.columns, view, fk.ref_columns};
            if (!known(k)) added.push_back(k);
          }
        }
      }
    }
    for (auto& k : added) {
      // added may hold the same key twice within one round; only the first copy is appended.
      if (!known(k)) {
        c.foreign_keys.push_back(std::move(k));
        changed = true;
      }
    }
    if (!changed) break;
  }
}

}  // namespace

Catalogue Catalogue::load(db::Pool& pool, const std::string& schema) {
  // Runs under a fixed service_role actor, independent of any request; the query yields one row
  // whose single text column holds the whole JSON.
  db::Tx tx(pool, db::Actor{"service_role", "{\"role\":\"service_role\"}", "GET", "catalogue"});
  auto res = tx.run_and_commit({db::Statement{kCatalogueSql, {schema}}}).front();
  auto j = nlohmann::json::parse(res.get(0, 0));

  Catalogue c;
  c.schema = schema;
  ViewBases view_bases;
  // Each key constraint, primary or unique, goes into unique_keys, and the primary one is also
  // stored as primary_key, so unique_keys always includes it.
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
    // Per the query, base columns are listed only for views and materialized views; they feed
    // trace_views.
    for (const auto& b : t["base_columns"])
      view_bases[t["name"].get<std::string>()][b["table"].get<std::string>()].insert(
          b["column"].get<std::string>());
  }
  for (const auto& f : j["fkeys"]) {
    c.foreign_keys.push_back(ForeignKey{f["name"], f["table"], strings(f["columns"]),
                                        f["ref_table"], strings(f["ref_columns"])});
  }
  // Runs only after all tables and foreign keys are in place, since tracing looks up base tables
  // and scans every foreign key.
  trace_views(c, view_bases);
  for (const auto& f : j["functions"]) {
    Function fn;
    fn.schema = schema;
    fn.name = f["name"];
    auto names = strings(f["arg_names"]);
    auto modes = strings(f["arg_modes"]);
    auto types = strings(f["all_arg_types"]);
    const auto& composite = f["arg_composite"];
    int n_args = f["n_args"];
    int n_defaults = f["n_defaults"];
    // Input arguments are those with mode i, b or v (or all, when no modes are recorded).
    int input_index = 0;
    // types covers all arguments when proallargtypes is set, otherwise only the inputs; in that
    // case modes is empty and each position is read as mode i.
    for (std::size_t i = 0; i < types.size(); ++i) {
      std::string mode = i < modes.size() ? modes[i] : "i";
      // Modes o, b and t give result columns, and i, b and v give inputs, so an inout argument (b)
      // lands in both lists.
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
      // Defaults belong to the trailing inputs: with n_args 3 and n_defaults 1, only input index 2
      // satisfies 2 >= 3 - 1.
      arg.has_default = input_index >= n_args - n_defaults;
      arg.composite = i < composite.size() && composite[i].is_boolean() && composite[i].get<bool>();
      fn.args.push_back(std::move(arg));
      ++input_index;
    }
    fn.return_type = f["returns"];
    fn.returns_set = f["returns_set"];
    fn.returns_composite = f["composite"];
    fn.returns_void = f["void"];
    if (f["return_table"].is_string()) fn.return_table = f["return_table"].get<std::string>();
    fn.is_volatile = f["volatile"];
    // A function that returns a table's row type and has no OUT columns takes that table's columns
    // as its result columns.
    if (fn.return_table && fn.out_columns.empty()) {
      if (auto it = c.tables.find(*fn.return_table); it != c.tables.end())
        fn.out_columns = it->second.columns;
    }
    c.functions.emplace(fn.name, std::move(fn));
  }
  return c;
}

// Steady clock, so stamps keep their order even if the wall clock is set back; the values only
// mean something compared with other now_ms results.
long long CatalogueStore::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::shared_ptr<const Catalogue> CatalogueStore::get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void CatalogueStore::reload() {
  // Stamped before the load, so a load that started earlier but finished later cannot overwrite a
  // newer result.
  long long started = now_ms();
  auto fresh = std::make_shared<const Catalogue>(Catalogue::load(pool_));
  std::lock_guard lock(mutex_);
  if (started >= started_at_ms_) {
    current_ = std::move(fresh);
    started_at_ms_ = started;
  }
}

void CatalogueStore::refresh_since(long long asked_at_ms, long long min_gap_ms) {
  std::unique_lock lock(mutex_);
  // Loops until the current catalogue comes from a load started at or after asked_at_ms; each pass
  // waits for a running load, waits out the minimum gap, or runs a load itself.
  while (started_at_ms_ < asked_at_ms) {
    if (loading_) {
      // Another caller is loading; its notify_all ends this wait, and the loop checks again
      // whether that load was new enough.
      loaded_.wait(lock);
      continue;
    }
    // Example: the last load started at 1000 with a 200 ms gap; at 1050 this waits about 150 ms
    // and then tries again.
    long long next = started_at_ms_ + min_gap_ms;
    if (now_ms() < next) {
      loaded_.wait_for(lock, std::chrono::milliseconds(next - now_ms()));
      continue;
    }
    loading_ = true;
    long long started = now_ms();
    // The mutex is released during the query so that get() and other callers are not blocked,
    // while loading_ keeps them from starting a second load meanwhile.
    lock.unlock();
    std::shared_ptr<const Catalogue> fresh;
    try {
      fresh = std::make_shared<const Catalogue>(Catalogue::load(pool_));
    } catch (...) {
      // On failure the flag is cleared and waiters are woken before rethrowing; otherwise they
      // would wait for a load that never finishes.
      lock.lock();
      loading_ = false;
      loaded_.notify_all();
      throw;
    }
    lock.lock();
    loading_ = false;
    // A set() during the load can stamp a later time; the fresh result is then dropped, and the
    // loop goes on only while that stamp is still before asked_at_ms.
    if (started >= started_at_ms_) {
      current_ = std::move(fresh);
      started_at_ms_ = started;
    }
    loaded_.notify_all();
  }
}

void CatalogueStore::set(Catalogue c) {
  std::lock_guard lock(mutex_);
  current_ = std::make_shared<const Catalogue>(std::move(c));
  // Stamped with the current time, so a load that started before this call cannot replace the
  // catalogue set here.
  started_at_ms_ = now_ms();
}

}  // namespace vemra::rest
