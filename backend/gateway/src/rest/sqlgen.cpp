/*
 * Turns parsed REST requests (reads, inserts, updates, deletes and function calls) into
 * parameterised PostgreSQL statements, using a catalogue of tables, foreign keys and functions.
 * Gen walks a request's embed tree and builds the SQL pieces; select_list, where, order_by and
 * limit_offset all append to the same params vector. That means the order in which a build_*
 * function calls them fixes the $n numbering, and each statement's pieces must come from a single
 * Gen. Embeds are resolved to foreign-key relationships (direct, reverse or through a join table)
 * and rendered as correlated subqueries that yield JSON. The build_* functions wrap those pieces
 * in CTEs with RETURNING and turn each row into text with row_output. Parsing of the Prefer header
 * and the max-affected check live beside them.
 */
#include "rest/sqlgen.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace vemra::rest {

namespace {
// `text` between `quote`s, each quote inside doubled (SQL's own escaping for both kinds).
std::string doubled_quotes(const std::string& text, char quote) {
  // Both ends get the quote and every inner quote is doubled: a"b quoted with '"' becomes "a""b".
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

// The separator goes only between items, so an empty vector gives an empty string and one item
// gives that item alone.
std::string join_all(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}
}  // namespace

std::string quote_ident(const std::string& name) { return doubled_quotes(name, '"'); }

std::string quote_literal(const std::string& text) { return doubled_quotes(text, '\''); }

// Every element is double-quoted and has its '"' and '\' backslash-escaped, so commas, braces and
// spaces stay inside one element: {a, b"c} becomes {"a","b\"c"} and an empty vector becomes {}.
// This function never writes a NULL element.
std::string array_literal(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('"');
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('}');
  return out;
}

// Each header value is split on commas and each item is trimmed of spaces and tabs. A later item
// overrides an earlier one for the same setting. Recognised items are recorded in applied, and
// non-empty unrecognised ones in invalid.
Prefer parse_prefer(const std::vector<std::string>& header_values) {
  Prefer p;
  for (const auto& header : header_values) {
    std::size_t start = 0;
    // The loop runs while start <= size, so the item after the last comma is still read. An empty
    // header or a trailing comma yields an empty item, which lands in neither list.
    while (start <= header.size()) {
      auto end = header.find(',', start);
      if (end == std::string::npos) end = header.size();
      std::string item = header.substr(start, end - start);
      // An item made only of blanks empties here (find_first_not_of gives npos). The next line
      // then erases from npos+1, which wraps to 0 and leaves it empty.
      item.erase(0, item.find_first_not_of(" \t"));
      item.erase(item.find_last_not_of(" \t") + 1);
      bool known = true;
      if (item == "return=minimal") p.ret = Prefer::Return::minimal;
      else if (item == "return=representation") p.ret = Prefer::Return::representation;
      else if (item == "return=headers-only") p.ret = Prefer::Return::headers_only;
      else if (item == "count=exact") p.count = Prefer::Count::exact;
      else if (item == "count=planned") p.count = Prefer::Count::planned;
      else if (item == "count=estimated") p.count = Prefer::Count::estimated;
      else if (item == "resolution=merge-duplicates") p.resolution = Prefer::Resolution::merge;
      else if (item == "resolution=ignore-duplicates") p.resolution = Prefer::Resolution::ignore;
      else if (item == "missing=default") p.missing_default = true;
      else if (item == "tx=rollback") p.rollback = true;
      else if (item == "params=single-object") p.single_object = true;
      else if (item == "handling=strict") p.strict = true;
      else if (item == "handling=lenient") p.strict = false;
      else if (item.rfind("max-affected=", 0) == 0) {
        // 13 is the length of "max-affected=". Requiring only digits and at most 17 of them keeps
        // stoll from overflowing: "max-affected=5" gives 5, while "max-affected=" and
        // "max-affected=-1" are invalid.
        std::string n = item.substr(13);
        known = !n.empty() && n.size() < 18 &&
                std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); });
        if (known) p.max_affected = std::stoll(n);
      } else {
        known = false;
      }
      if (known) p.applied.push_back(item);
      else if (!item.empty()) p.invalid.push_back(item);
      start = end + 1;
    }
  }
  // Strict handling fails on any invalid item and lists every one of them, joined by ", ".
  if (p.strict && !p.invalid.empty()) {
    throw ApiError(400, "PGRST122", "Invalid preferences given with handling=strict",
                   "Invalid preferences: " + join_all(p.invalid, ", "));
  }
  // This runs after all items are read, so handling=strict counts wherever it appears in the
  // header. Without it, max-affected is dropped both as a limit and from applied, so the caller
  // never reports it as honoured.
  if (!p.strict && p.max_affected) {
    p.max_affected.reset();
    p.applied.erase(std::remove_if(p.applied.begin(), p.applied.end(),
                                   [](const std::string& a) { return a.rfind("max-affected=", 0) == 0; }),
                    p.applied.end());
  }
  return p;
}

// A count equal to the limit passes. With max-affected=5, 5 affected rows gives nullopt and 6
// gives PGRST124.
std::optional<ApiError> max_affected_violation(const Prefer& prefer, long long affected) {
  if (!prefer.max_affected || affected <= *prefer.max_affected) return std::nullopt;
  return ApiError(400, "PGRST124", "Query result exceeds max-affected preference constraint",
                  "The query affects " + std::to_string(affected) + " rows");
}

namespace {

// The top level is always "t0". next_alias pre-increments from 0, so subqueries get "t1", "t2", …
// and never clash with it.
const std::string kRoot = "\"t0\"";

// What one level of a query reads from: a table, or the rows a function returns.
struct Source {
  std::string name;
  const std::vector<Column>* columns = nullptr;  // null: not known (only * may be selected)
  const Table* table = nullptr;                  // for embedding; null when not a table

  // This is a linear search by exact name. A source with unknown columns finds nothing, so
  // field_expr rejects every named column of it.
  const Column* column(const std::string& n) const {
    if (!columns) return nullptr;
    for (const auto& c : *columns)
      if (c.name == n) return &c;
    return nullptr;
  }
};

Source table_source(const Table& t) { return Source{t.name, &t.columns, &t}; }

std::string qualified(const std::string& schema, const std::string& name) {
  return quote_ident(schema) + "." + quote_ident(name);
}

ApiError unknown_column(const Source& src, const std::string& column) {
  return ApiError(400, "42703", "column " + src.name + "." + column + " does not exist");
}

ApiError unknown_table(const std::string& name) {
  return ApiError(404, "PGRST205",
                  "Could not find the table 'public." + name + "' in the schema cache");
}

// In pairs, each first column lies on the target, or on the join table when junction is set, and
// each second column lies on the parent.
struct Relationship {
  const Table* target = nullptr;
  bool to_one = false;
  std::string fk_name;
  // target column = parent column (through a join table: join table column = parent column)
  std::vector<std::pair<std::string, std::string>> pairs;
  // Many-to-many: the join table and its link to the target (target column = join column).
  const Table* junction = nullptr;
  std::vector<std::pair<std::string, std::string>> junction_pairs;
  // How an ambiguous embed lists this relationship to the caller.
  std::string cardinality, description;
};

std::string key_text(const std::string& name, const std::vector<std::string>& cols) {
  return name + "(" + join_all(cols, ", ") + ")";
}

// The join table of a many-to-many embed is read under the target's alias plus "_j".
std::string junction_alias(const std::string& target_alias) {
  // This expects an alias that is already quoted. It drops the closing quote and appends _j", so
  // "t3" becomes "t3_j".
  return target_alias.substr(0, target_alias.size() - 1) + "_j\"";
}

// Only * becomes the SQL wildcard %. A literal % or _ in the value still acts as a LIKE wildcard.
std::string like_pattern(const std::string& v) {
  std::string out = v;
  std::replace(out.begin(), out.end(), '*', '%');
  return out;
}

// Gen builds the SQL for one statement. params collects its values in $n order, and aliases_
// numbers its subquery aliases so that no two subqueries share one.
class Gen {
 public:
  explicit Gen(const Catalogue& c) : cat_(c) {}

  db::Params params;

  // Numbering is 1-based by position: the first call returns "$1" and the next "$2". null_param
  // does the same with a SQL NULL value.
  std::string param(std::string v) {
    params.emplace_back(std::move(v));
    return "$" + std::to_string(params.size());
  }
  std::string null_param() {
    params.emplace_back(std::nullopt);
    return "$" + std::to_string(params.size());
  }
  std::string next_alias() { return quote_ident("t" + std::to_string(++aliases_)); }

  // The column name is taken from the catalogue entry. Each path step wraps the expression in ->
  // (JSON) or ->> (text) and passes the key as a parameter cast to int or text. For example,
  // data->>a over "t0" becomes ("t0"."data" ->> $1::text) with $1 = a.
  std::string field_expr(const Source& src, const std::string& alias, const FieldRef& f) {
    const Column* col = src.column(f.column);
    if (!col) throw unknown_column(src, f.column);
    std::string e = alias + "." + quote_ident(col->name);
    for (const auto& step : f.path) {
      e = "(" + e + (step.as_text ? " ->> " : " -> ") + param(step.key) +
          (step.is_index ? "::int" : "::text") + ")";
    }
    return e;
  }

  // The row `fk` points at (to-one), and the rows whose `fk` points here (to-one when the key
  // is unique).
  static Relationship pointed_at(const ForeignKey& fk, const Table& t) {
    // Many-to-one: each pair is (referenced column on the target, key column on the parent).
    Relationship r;
    r.target = &t;
    r.to_one = true;
    r.fk_name = fk.name;
    for (std::size_t i = 0; i < fk.columns.size(); ++i)
      r.pairs.emplace_back(fk.ref_columns[i], fk.columns[i]);
    r.cardinality = "many-to-one";
    r.description = describe(fk);
    return r;
  }
  // The reverse direction: each pair is (key column on the target, referenced column on the
  // parent). It is one-to-one only when the target declares those key columns unique.
  static Relationship pointing_here(const ForeignKey& fk, const Table& t) {
    Relationship r;
    r.target = &t;
    r.to_one = t.is_unique(fk.columns);
    r.fk_name = fk.name;
    for (std::size_t i = 0; i < fk.columns.size(); ++i)
      r.pairs.emplace_back(fk.columns[i], fk.ref_columns[i]);
    r.cardinality = r.to_one ? "one-to-one" : "one-to-many";
    r.description = describe(fk);
    return r;
  }
  // Example text: fk_x using orders(customer_id) and customers(id).
  static std::string describe(const ForeignKey& fk) {
    return fk.name + " using " + key_text(fk.table, fk.columns) + " and " +
           key_text(fk.ref_table, fk.ref_columns);
  }

  // Gathers every relationship between parent and the embed that the hint allows. None gives
  // PGRST200, more than one gives a 300 listing each as name!fk_name, and exactly one is returned.
  // A source without a table, such as a function without a return table, always ends in PGRST200.
  Relationship resolve(const Source& parent, const EmbedNode& node) {
    std::vector<Relationship> found;
    if (parent.table) {
      const Table& p = *parent.table;
      if (const Table* t = cat_.table(node.name)) {
        // In a self-reference both directions use the same key: a column hint picks the row
        // this one points at, the constraint's name the rows that point at this one.
        bool self = p.name == t->name;
        for (const auto& fk : cat_.foreign_keys) {
          if (fk.table == p.name && fk.ref_table == t->name &&
              (self ? node.hint.empty() || has(fk.columns, node.hint) : matches_hint(fk, node.hint))) {
            found.push_back(pointed_at(fk, *t));
          }
          if (fk.table == t->name && fk.ref_table == p.name &&
              (self ? node.hint.empty() || node.hint == fk.name : matches_hint(fk, node.hint))) {
            found.push_back(pointing_here(fk, *t));
          }
        }
        // Join-table paths go into the same list as direct keys. A table reached both directly and
        // through a join table is therefore ambiguous unless the hint separates them.
        many_to_many(p, *t, node.hint, found);
      } else {
        // Embedding through one of the parent's foreign key columns (created_by(…)) or a
        // foreign key's name: to-one when the parent holds the key, to-many when it is named.
        // Only base tables are reached this way (a view's copy of the key carries the same name).
        for (const auto& fk : cat_.foreign_keys) {
          if (!matches_hint(fk, node.hint)) continue;
          const Table* far = cat_.table(fk.table == p.name ? fk.ref_table : fk.table);
          // The far side is the referenced table when the parent holds the key, otherwise the
          // table holding it. Keys whose far side is a view are skipped.
          if (far && far->is_view) continue;
          bool by_column = fk.columns.size() == 1 && fk.columns[0] == node.name;
          // The parent holds the key and the embed names its single column or the key itself, so
          // the result is to-one.
          if (fk.table == p.name && (by_column || fk.name == node.name)) {
            if (const Table* t = cat_.table(fk.ref_table)) {
              found.push_back(pointed_at(fk, *t));
            }
          } else if (fk.ref_table == p.name && fk.name == node.name) {
            if (const Table* t = cat_.table(fk.table)) {
              found.push_back(pointing_here(fk, *t));
            }
          }
        }
      }
    }
    if (found.empty()) {
      throw ApiError(400, "PGRST200",
                     "Could not find a relationship between '" + parent.name + "' and '" +
                         node.name + "' in the schema cache",
                     "Searched for a foreign key relationship between '" + parent.name +
                         "' and '" + node.name + "' in the schema 'public', but no matches "
                         "were found.");
    }
    // options and details are built in the same order as found, so the n-th suggestion matches the
    // n-th details entry.
    if (found.size() > 1) {
      std::vector<std::string> options;
      for (const auto& r : found) options.push_back("'" + node.name + "!" + r.fk_name + "'");
      nlohmann::json details = nlohmann::json::array();
      for (const auto& r : found) {
        details.push_back({{"cardinality", r.cardinality},
                           {"embedding", parent.name + " with " + node.name},
                           {"relationship", r.description}});
      }
      ApiError e(300, "PGRST201",
                 "Could not embed because more than one relationship was found for '" +
                     parent.name + "' and '" + node.name + "'",
                 {},
                 "Try changing '" + node.name + "' to one of the following: " +
                     join_all(options, ", ") +
                     ". Find the desired relationship in the 'details' key.");
      // The structured list goes out as JSON text beside the plain message.
      e.details_json = details.dump();
      throw e;
    }
    return found.front();
  }

  // A join table links parent and target when it has a foreign key to each and both keys'
  // columns lie within its primary key.
  void many_to_many(const Table& parent, const Table& target, const std::string& hint,
                    std::vector<Relationship>& found) {
    // A candidate join table holds a key to parent and is neither parent nor target. A view is
    // never accepted as a join table.
    for (const auto& to_parent : cat_.foreign_keys) {
      if (to_parent.ref_table != parent.name || to_parent.table == parent.name ||
          to_parent.table == target.name)
        continue;
      const Table* j = cat_.table(to_parent.table);
      if (!j || j->is_view || !within(to_parent.columns, j->primary_key)) continue;
      for (const auto& to_target : cat_.foreign_keys) {
        if (to_target.table != j->name || to_target.ref_table != target.name ||
            to_target.name == to_parent.name || !within(to_target.columns, j->primary_key))
          continue;
        // A non-empty hint must name the join table or one of its two keys; otherwise this pairing
        // is skipped.
        if (!hint.empty() && hint != j->name && hint != to_parent.name && hint != to_target.name)
          continue;
        Relationship r;
        r.target = &target;
        // The join table's name stands as the relationship's name, so an ambiguity message
        // suggests embed!join_table. to_one stays false, so many-to-many embeds are always arrays.
        r.fk_name = j->name;
        r.junction = j;
        r.cardinality = "many-to-many";
        r.description = j->name + " using " + key_text(to_parent.name, to_parent.columns) +
                        " and " + key_text(to_target.name, to_target.columns);
        for (std::size_t i = 0; i < to_parent.columns.size(); ++i)
          r.pairs.emplace_back(to_parent.columns[i], to_parent.ref_columns[i]);
        for (std::size_t i = 0; i < to_target.columns.size(); ++i)
          r.junction_pairs.emplace_back(to_target.ref_columns[i], to_target.columns[i]);
        found.push_back(std::move(r));
      }
    }
  }

  // An empty column list never counts as lying within a key.
  static bool within(const std::vector<std::string>& cols, const std::vector<std::string>& key) {
    return !cols.empty() && std::all_of(cols.begin(), cols.end(), [&](const std::string& c) {
      return std::find(key.begin(), key.end(), c) != key.end();
    });
  }

  // For a join-table path the target is joined to its join table, so join_condition can tie the
  // join table to the parent. The result reads, for example: target AS "t2" JOIN jt AS "t2_j" ON
  // "t2"."id" = "t2_j"."target_id".
  std::string relation_from(const Relationship& r, const std::string& a) {
    std::string out = qualified(r.target->schema, r.target->name) + " AS " + a;
    if (!r.junction) return out;
    std::string j = junction_alias(a);
    std::vector<std::string> on;
    for (const auto& [tc, jc] : r.junction_pairs)
      on.push_back(a + "." + quote_ident(tc) + " = " + j + "." + quote_ident(jc));
    return out + " JOIN " + qualified(r.junction->schema, r.junction->name) + " AS " + j +
           " ON " + join_all(on, " AND ");
  }

  std::string join_condition(const Relationship& r, const std::string& child,
                             const std::string& parent) {
    // Through a join table the parent is matched against the join table's columns, under the
    // child's alias plus _j.
    std::string c = r.junction ? junction_alias(child) : child;
    std::vector<std::string> parts;
    for (const auto& [tc, pc] : r.pairs)
      parts.push_back(c + "." + quote_ident(tc) + " = " + parent + "." + quote_ident(pc));
    return join_all(parts, " AND ");
  }

  // Output names of one level: two items with the same name would give an object with a
  // duplicate key, of which a reader keeps only one value.
  class Keys {
   public:
    // insert reports whether the key is new. A repeated embed name gives 42712 and a repeated
    // field gives 42701. Star items are never registered, so they cannot collide here.
    void add(const std::string& key, bool embed) {
      if (seen_.insert(key).second) return;
      if (embed)
        throw ApiError(400, "42712", "table name \"" + key + "\" specified more than once");
      throw ApiError(400, "42701", "column \"" + key + "\" specified more than once", "",
                     "Give one of them another name with an alias (alias:column).");
    }

   private:
    std::set<std::string> seen_;
  };

  // An alias wins. Otherwise the name is the column, or the last JSON path key when a path is
  // given: data->a->>b is output as "b".
  static std::string output_name(const SelectField& f) {
    return !f.alias.empty() ? f.alias
           : f.field.path.empty() ? f.field.column
                                  : f.field.path.back().key;
  }

  std::string field_item(const SelectField& f, const Source& src, const std::string& alias) {
    if (!f.aggregate.empty()) {
      throw ApiError(400, "PGRST123", "Use of aggregate functions is not allowed", "",
                     "'" + f.aggregate + "()' is not computed by this server");
    }
    std::string e = field_expr(src, alias, f.field);
    // The cast is appended as given: (expr)::type.
    if (!f.cast.empty()) e = "(" + e + ")::" + f.cast;
    return e;
  }

  // Renders one level's select list. For example, id,author(name) gives "t0"."id" AS "id",
  // (subquery) AS "author". An embed is resolved before its emptiness is checked, so an empty
  // embed naming no relationship still fails.
  std::string select_list(const EmbedNode& node, const Source& src, const std::string& alias) {
    std::vector<std::string> items;
    Keys keys;
    for (const auto& item : node.select) {
      switch (item.kind) {
        case SelectItem::Kind::star:
          items.push_back(alias + ".*");
          break;
        case SelectItem::Kind::field: {
          std::string e = field_item(item.field, src, alias);
          std::string out = output_name(item.field);
          keys.add(out, false);
          items.push_back(e + " AS " + quote_ident(out));
          break;
        }
        case SelectItem::Kind::embed: {
          const EmbedNode& child = *item.embed;
          // An empty embed only filters its parent, but it must still name a relationship.
          Relationship rel = resolve(src, child);
          // An embed with an empty select list adds no output column. Any effect it has on the
          // parent comes through where() when it is marked inner.
          if (child.select.empty() && !child.spread) break;
          if (child.spread) {
            spread_items(child, rel, alias, items, keys);
          } else {
            keys.add(child.key(), true);
            items.push_back(embed_subquery(child, rel, alias) + " AS " + quote_ident(child.key()));
          }
          break;
        }
      }
    }
    return join_all(items, ", ");
  }

  // Spread columns appear directly in the parent's object instead of under the embed's name.
  // To-many spreads share one alias and one FROM/WHERE, so the child's filter parameters are added
  // once. To-one spreads build a fresh subquery, with a fresh alias and fresh filter parameters,
  // for every column.
  void spread_items(const EmbedNode& child, const Relationship& rel, const std::string& parent,
                    std::vector<std::string>& items, Keys& keys) {
    Source cs = table_source(*rel.target);
    if (!rel.to_one) {
      // To-many: each spread column becomes an array of that column's values.
      std::string a = next_alias();
      std::string from = relation_from(rel, a) + " WHERE " + join_condition(rel, a, parent) +
                         with_where(child, cs, a);
      std::string order = order_by(child, cs, a);
      auto agg = [&](const std::string& expr) {
        // coalesce makes a parent with no matching rows get [] rather than null.
        return "(SELECT coalesce(json_agg(" + expr + order + "), '[]') FROM " + from + ")";
      };
      for (const auto& item : child.select) {
        if (item.kind == SelectItem::Kind::star) {
          for (const auto& col : rel.target->columns) {
            keys.add(col.name, false);
            items.push_back(agg(a + "." + quote_ident(col.name)) + " AS " + quote_ident(col.name));
          }
        } else if (item.kind == SelectItem::Kind::field) {
          std::string out = output_name(item.field);
          keys.add(out, false);
          items.push_back(agg(field_item(item.field, cs, a)) + " AS " + quote_ident(out));
        } else {
          throw ApiError(400, "PGRST100", "\"failed to parse select parameter\"",
                         "embedded resources inside a spread are not supported");
        }
      }
      return;
    }
    auto scalar = [&](const std::string& a, const std::string& expr) {
      return "(SELECT " + expr + " FROM " + relation_from(rel, a) + " WHERE " +
             join_condition(rel, a, parent) + with_where(child, cs, a) + ")";
    };
    for (const auto& item : child.select) {
      if (item.kind == SelectItem::Kind::star) {
        for (const auto& col : rel.target->columns) {
          std::string a = next_alias();
          keys.add(col.name, false);
          items.push_back(scalar(a, a + "." + quote_ident(col.name)) + " AS " +
                          quote_ident(col.name));
        }
      } else if (item.kind == SelectItem::Kind::field) {
        std::string a = next_alias();
        std::string out = output_name(item.field);
        keys.add(out, false);
        items.push_back(scalar(a, field_item(item.field, cs, a)) + " AS " + quote_ident(out));
      } else {
        throw ApiError(400, "PGRST100", "\"failed to parse select parameter\"",
                       "embedded resources inside a spread are not supported");
      }
    }
  }

  // The join condition already opens the WHERE clause, so the child's own filters are chained with
  // AND.
  std::string with_where(const EmbedNode& node, const Source& src, const std::string& alias) {
    std::string w = where(node, src, alias);
    return w.empty() ? "" : " AND " + w;
  }

  // Renders an embed as a correlated subquery. A to-one embed becomes one JSON object, or null
  // when no row matches. A to-many embed becomes a JSON array.
  std::string embed_subquery(const EmbedNode& child, const Relationship& rel,
                             const std::string& parent) {
    Source cs = table_source(*rel.target);
    std::string a = next_alias();
    // This is read right after next_alias, so the wrapper shares its number: alias "t3" goes with
    // "_e3". Later aliases made inside select_list do not change it.
    std::string e = quote_ident("_e" + std::to_string(aliases_));
    std::string body = "SELECT " + select_list(child, cs, a) + " FROM " +
                       relation_from(rel, a) + " WHERE " +
                       join_condition(rel, a, parent) + with_where(child, cs, a);
    // To-one takes the first matching row. The child's order, limit and offset are not applied on
    // this path.
    if (rel.to_one) {
      return "(SELECT row_to_json(" + e + ") FROM (" + body + " LIMIT 1) AS " + e + ")";
    }
    // Paging applies per parent: LIMIT 2 keeps at most two rows in each parent's array.
    body += order_by(child, cs, a) + limit_offset(child);
    return "(SELECT coalesce(json_agg(" + e + "), '[]') FROM (" + body + ") AS " + e + ")";
  }

  // Renders one condition against lhs. Every value goes in as a parameter. For example, eq 5 gives
  // lhs = $1, and like *ab* gives lhs LIKE $1 with $1 = %ab%.
  std::string condition(const Condition& c, const std::string& lhs) {
    std::string e;
    // Any is-value other than null, not_null, true or false is treated as IS UNKNOWN.
    if (c.op == "is") {
      if (c.value == "null") e = lhs + " IS NULL";
      else if (c.value == "not_null") e = lhs + " IS NOT NULL";
      else if (c.value == "true") e = lhs + " IS TRUE";
      else if (c.value == "false") e = lhs + " IS FALSE";
      else e = lhs + " IS UNKNOWN";
    } else if (c.op == "in") {
      // The whole list goes in as one array-literal parameter, so any number of items uses a
      // single placeholder.
      e = lhs + " = ANY(" + param(array_literal(c.list)) + ")";
    } else if (!c.quantifier.empty()) {
      // With a quantifier, each pattern element of like or ilike gets the * to % rewrite before
      // the list becomes one array parameter.
      std::vector<std::string> items = c.list;
      if (c.op == "like" || c.op == "ilike")
        for (auto& i : items) i = like_pattern(i);
      e = lhs + " " + binary_op(c.op) + " " + (c.quantifier == "any" ? "ANY(" : "ALL(") +
          param(array_literal(items)) + ")";
    } else if (c.op == "like" || c.op == "ilike") {
      e = lhs + " " + binary_op(c.op) + " " + param(like_pattern(c.value));
    } else if (c.op == "fts" || c.op == "plfts" || c.op == "phfts" || c.op == "wfts") {
      static const std::map<std::string, std::string> fns = {{"fts", "to_tsquery"},
                                                             {"plfts", "plainto_tsquery"},
                                                             {"phfts", "phraseto_tsquery"},
                                                             {"wfts", "websearch_to_tsquery"}};
      // An optional language is passed as its own parameter and cast to regconfig ahead of the
      // query text.
      std::string q = c.language.empty()
                          ? fns.at(c.op) + "(" + param(c.value) + ")"
                          : fns.at(c.op) + "(" + param(c.language) + "::regconfig, " +
                                param(c.value) + ")";
      e = lhs + " @@ " + q;
    } else if (c.op == "isdistinct") {
      e = lhs + " IS DISTINCT FROM " + param(c.value);
    } else {
      e = lhs + " " + binary_op(c.op) + " " + param(c.value);
    }
    // Negation wraps the finished expression, so not.is.null becomes NOT (lhs IS NULL).
    return c.negate ? "NOT (" + e + ")" : e;
  }

  // Maps operator names to SQL operators. A name missing from the table makes at() throw
  // std::out_of_range.
  static std::string binary_op(const std::string& op) {
    static const std::map<std::string, std::string> ops = {
        {"eq", "="},      {"neq", "<>"},   {"gt", ">"},     {"gte", ">="},   {"lt", "<"},
        {"lte", "<="},    {"like", "LIKE"}, {"ilike", "ILIKE"}, {"match", "~"}, {"imatch", "~*"},
        {"cs", "@>"},     {"cd", "<@"},    {"ov", "&&"},    {"sl", "<<"},    {"sr", ">>"},
        {"nxr", "&<"},    {"nxl", "&>"},   {"adj", "-|-"}};
    return ops.at(op);
  }

  // A filter is either one condition or a logic tree of nested filters. Trees are rendered
  // recursively in parentheses with OR or AND, and NOT in front when negated.
  std::string filter(const FilterNode& f, const EmbedNode& node, const Source& src,
                     const std::string& alias) {
    if (const auto* c = std::get_if<Condition>(&f)) {
      // This applies only when the name is not a column, has no JSON path and the operator is
      // is.null or is.not_null. If no embed in the select list has that key, the name falls
      // through to field_expr and fails as an unknown column.
      if (!src.column(c->field.column) && c->field.path.empty() && c->op == "is" &&
          (c->value == "null" || c->value == "not_null")) {
        // Filtering parents by whether an embedded resource is there: companies=is.null.
        for (const auto& item : node.select) {
          if (item.kind == SelectItem::Kind::embed && item.embed->key() == c->field.column) {
            // null without negation, or not_null with it, asks for parents lacking the embed. For
            // example, companies=not.is.null gives false here, so the plain EXISTS is kept.
            bool wants_null = (c->value == "null") != c->negate;
            std::string ex = exists(*item.embed, src, alias);
            return wants_null ? "NOT " + ex : ex;
          }
        }
      }
      return condition(*c, field_expr(src, alias, c->field));
    }
    const auto& tree = *std::get<std::shared_ptr<LogicTree>>(f);
    std::vector<std::string> parts;
    for (const auto& child : tree.children) parts.push_back(filter(child, node, src, alias));
    std::string e = "(" + join_all(parts, tree.is_or ? " OR " : " AND ") + ")";
    return tree.negate ? "NOT " + e : e;
  }

  // The embed is resolved again here. Its own filters go inside the EXISTS, so an inner embed
  // keeps only parents having at least one child that passes them.
  std::string exists(const EmbedNode& child, const Source& parent, const std::string& alias) {
    Relationship rel = resolve(parent, child);
    Source cs = table_source(*rel.target);
    std::string a = next_alias();
    return "EXISTS (SELECT 1 FROM " + relation_from(rel, a) + " WHERE " + join_condition(rel, a, alias) + with_where(child, cs, a) + ")";
  }

  // Filters come first, then one EXISTS for each inner embed, all joined with AND. With neither
  // the result is empty, and callers then leave out WHERE.
  std::string where(const EmbedNode& node, const Source& src, const std::string& alias) {
    std::vector<std::string> conds;
    for (const auto& f : node.filters) conds.push_back(filter(f, node, src, alias));
    for (const auto& item : node.select)
      if (item.kind == SelectItem::Kind::embed && item.embed->inner)
        conds.push_back(exists(*item.embed, src, alias));
    return join_all(conds, " AND ");
  }

  // Returns an empty string when there is no order, and otherwise " ORDER BY …" ready to append.
  std::string order_by(const EmbedNode& node, const Source& src, const std::string& alias) {
    if (node.order.empty()) return "";
    std::vector<std::string> terms;
    for (const auto& t : node.order) {
      std::string e;
      // For an ordering through a related resource, a probe node is resolved. It takes the name
      // and hint of the select-list embed whose key (possibly an alias) matches, or the raw
      // relation name when none matches.
      if (!t.relation.empty()) {
        EmbedNode probe;
        probe.name = t.relation;
        for (const auto& item : node.select)
          if (item.kind == SelectItem::Kind::embed && item.embed->key() == t.relation) {
            probe.name = item.embed->name;
            probe.hint = item.embed->hint;
          }
        Relationship rel = resolve(src, probe);
        // Only to-one relationships can give one value per parent. Many-to-many and one-to-many
        // fail here with PGRST118.
        if (!rel.to_one) {
          throw ApiError(400, "PGRST118",
                         "A related order on '" + t.relation + "' is not possible",
                         "'" + src.name + "' and '" + t.relation +
                             "' do not form a many-to-one or one-to-one relationship");
        }
        std::string a = next_alias();
        e = "(SELECT " + field_expr(table_source(*rel.target), a, t.field) + " FROM " +
            qualified(rel.target->schema, rel.target->name) + " AS " + a + " WHERE " +
            join_condition(rel, a, alias) + ")";
      } else {
        e = field_expr(src, alias, t.field);
      }
      e += t.descending ? " DESC" : " ASC";
      // With no explicit nulls choice nothing is appended, and PostgreSQL's default for the
      // direction applies.
      if (t.nulls_first) e += *t.nulls_first ? " NULLS FIRST" : " NULLS LAST";
      terms.push_back(e);
    }
    return " ORDER BY " + join_all(terms, ", ");
  }

  // The numbers go in as text parameters, so they take the next $n after everything rendered
  // before.
  std::string limit_offset(const EmbedNode& node) {
    std::string out;
    if (node.limit) out += " LIMIT " + param(std::to_string(*node.limit));
    if (node.offset) out += " OFFSET " + param(std::to_string(*node.offset));
    return out;
  }

 private:
  static bool has(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }

  // An empty hint matches every key. Otherwise the hint must be the key's name or one of its
  // columns.
  static bool matches_hint(const ForeignKey& fk, const std::string& hint) {
    if (hint.empty()) return true;
    return fk.name == hint ||
           std::find(fk.columns.begin(), fk.columns.end(), hint) != fk.columns.end();
  }

  // Relationships and Sources built here keep pointers into this catalogue, so a Gen and its
  // results must not outlive it.
  const Catalogue& cat_;
  int aliases_ = 0;
};

const Table& need_table(const Catalogue& cat, const std::string& name) {
  const Table* t = cat.table(name);
  if (!t) throw unknown_table(name);
  return *t;
}

// The output of one result row "_r": its JSON text, or for CSV its record text without the
// parentheses (PostgreSQL's own quoting) and, in column 1, the header line.
std::string row_output(RowFormat format) {
  // For CSV, a record text such as (1,abc) becomes 1,abc. The header column is the row's JSON keys
  // joined by commas and is repeated on every row.
  switch (format) {
    case RowFormat::json_without_nulls:
      return "json_strip_nulls(row_to_json(\"_r\"))::text";
    case RowFormat::csv:
      return "substr(\"_r\"::text, 2, length(\"_r\"::text) - 2), (SELECT string_agg(\"_k\", ',') "
             "FROM json_object_keys(row_to_json(\"_r\")) AS \"_k\")";
    case RowFormat::json:
      break;
  }
  return "row_to_json(\"_r\")::text";
}

// Every statement's final rows go through the "_r" wrapper, so row_output can refer to "_r".
std::string rows_select(const std::string& inner, RowFormat format) {
  return "SELECT " + row_output(format) + " FROM (" + inner + ") AS \"_r\"";
}

// The rows of `rows_sql` (one or, for CSV, two text columns), failing as soon as their first
// columns add up to more than `max_bytes`: PostgreSQL stops there, so that neither side holds
// a result of any size.
std::string capped(const std::string& rows_sql, RowFormat format, Gen& g, std::size_t max_bytes) {
  // A zero limit leaves the statement unchanged.
  if (max_bytes == 0) return rows_sql;
  bool csv = format == RowFormat::csv;
  // The limit is added after all earlier parameters, so its number follows theirs. It is
  // referenced twice but passed only once.
  std::string limit = g.param(std::to_string(max_bytes)) + "::bigint";
  std::string cols = csv ? "\"_o\".\"c0\", \"_o\".\"c1\"" : "\"_o\".\"c0\"";
  // A running sum of octet_length over c0 (not the CSV header column) is kept in row order. Only a
  // row whose running total passes the limit reaches result_too_large. With a 100-byte limit and
  // 40-byte rows the totals are 40, 80, 120, so the third row is the one that reaches it.
  return "SELECT " + cols + " FROM (SELECT \"_x\".*, sum(octet_length(\"_x\".\"c0\")) OVER "
         "(ROWS UNBOUNDED PRECEDING) AS \"_n\" FROM (" + rows_sql + ") AS \"_x\"(" +
         (csv ? "\"c0\", \"c1\"" : "\"c0\"") + ")) AS \"_o\" WHERE CASE WHEN \"_o\".\"_n\" <= " + limit +
         " THEN true ELSE vemra_rest.result_too_large(" + limit + ") END";
}

// The rows here are already chosen by a write's RETURNING, so only the select list is applied: no
// WHERE, ORDER BY or paging.
std::string rows_of(Gen& g, const ReadRequest& req, const Source& src, const std::string& from) {
  return rows_select("SELECT " + g.select_list(req.root, src, kRoot) + " FROM " + from,
                     req.format);
}

// Rejects the first named column that the table lacks, with PGRST204.
void check_columns(const Table& t, const std::vector<std::string>& cols) {
  for (const auto& c : cols) {
    if (!t.column(c)) {
      throw ApiError(400, "PGRST204",
                     "Could not find the '" + c + "' column of '" + t.name +
                         "' in the schema cache");
    }
  }
}

ApiError invalid_body(const std::string& why) {
  return ApiError(400, "PGRST102", "Empty or invalid json", why);
}

// The text of a PostgreSQL array literal; null elements stay SQL NULLs.
std::string array_text(const nlohmann::json& v) {
  std::string out = "{";
  bool first = true;
  for (const auto& e : v) {
    if (!first) out.push_back(',');
    first = false;
    if (e.is_null()) {
      out += "NULL";
    } else if (e.is_array()) {
      out += array_text(e);
    } else {
      out += array_literal({e.is_string() ? e.get<std::string>() : e.dump()}).substr(1);
      out.pop_back();
    }
  }
  return out + "}";
}

// A JSON value as the text PostgreSQL reads for an argument of `type`.
std::optional<std::string> argument_text(const nlohmann::json& v, const std::string& type) {
  // JSON null becomes a SQL NULL parameter, and strings pass unchanged. An array becomes an array
  // literal only when the declared type ends in []. Anything else is sent as its JSON text, so 5
  // gives "5" and an object gives its JSON.
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  bool array_type = type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
  if (v.is_array() && array_type) return array_text(v);
  return v.dump();
}

}  // namespace

// The rows and the count use separate Gens, so each statement numbers its parameters from $1. The
// count repeats the same WHERE without order or paging, so it counts every matching row, not just
// one page.
Query build_read(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                 bool want_count) {
  const Table& t = need_table(cat, table);
  Source src = table_source(t);
  std::string from = qualified(t.schema, t.name) + " AS " + kRoot;
  Query q;
  {
    Gen g(cat);
    std::string sel = g.select_list(req.root, src, kRoot);
    std::string w = g.where(req.root, src, kRoot);
    std::string sql = rows_select("SELECT " + sel + " FROM " + from +
                                      (w.empty() ? "" : " WHERE " + w) +
                                      g.order_by(req.root, src, kRoot) + g.limit_offset(req.root),
                                  req.format);
    sql = capped(sql, req.format, g, req.max_result_bytes);
    q.main = db::Statement{std::move(sql), std::move(g.params)};
  }
  // The count statement is built only when asked for; otherwise q.count is left unset.
  if (want_count) {
    Gen g(cat);
    std::string w = g.where(req.root, src, kRoot);
    q.count = db::Statement{"SELECT count(*)::text FROM " + from + (w.empty() ? "" : " WHERE " + w),
                            std::move(g.params)};
  }
  return q;
}

// Inserts one object or an array of objects. With want_rows the rows are returned through the
// request's select list; otherwise only their count is returned.
Query build_insert(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   const nlohmann::json& body, const Prefer& prefer, bool want_rows) {
  const Table& t = need_table(cat, table);
  // A single object is treated as a one-row array.
  nlohmann::json rows = body.is_array() ? body : nlohmann::json::array({body});
  for (const auto& r : rows)
    if (!r.is_object()) throw invalid_body("every row must be a JSON object");

  // Columns come from req.columns when it is given. Otherwise they are the first row's keys, and
  // every row must then have exactly that key set (same size, every key present).
  std::vector<std::string> cols = req.columns;
  if (cols.empty() && !rows.empty()) {
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it) cols.push_back(it.key());
    for (const auto& r : rows) {
      if (r.size() != cols.size() ||
          !std::all_of(cols.begin(), cols.end(), [&](const std::string& c) { return r.contains(c); }))
        throw invalid_body("All object keys must match");
    }
  }
  check_columns(t, cols);

  Gen g(cat);
  Source src = table_source(t);
  std::string target = qualified(t.schema, t.name);
  std::string insert;
  // An empty array ends here with an empty result, after the named columns have been checked.
  if (rows.empty()) {
    // Nothing to insert: answer an empty result without touching the table.
    return Query{db::Statement{"SELECT NULL::text WHERE false", {}}, std::nullopt, Shape::rows};
  }
  if (cols.empty()) {
    // Rows with no keys at all can be inserted only one at a time, with DEFAULT VALUES.
    if (rows.size() != 1) throw invalid_body("rows without any column cannot be inserted together");
    insert = "INSERT INTO " + target + " AS " + kRoot + " DEFAULT VALUES";
  } else {
    std::vector<std::string> names, values;
    for (const auto& c : cols) {
      const Column* col = t.column(c);
      names.push_back(quote_ident(col->name));
      std::string v = "\"_p\"." + quote_ident(col->name);
      // With missing=default, "_j"."v" ? 'col' tests whether the row's JSON has the key. An absent
      // key takes the column's default expression, or NULL if it has none. For example, {"a":1}
      // gives b its default instead of NULL.
      if (prefer.missing_default) {
        v = "CASE WHEN \"_j\".\"v\" ? " + quote_literal(col->name) + " THEN " + v + " ELSE " +
            (col->default_sql ? *col->default_sql : std::string("NULL")) + " END";
      }
      values.push_back(v);
    }
    // The whole body travels as one jsonb parameter. WITH ORDINALITY numbers its elements,
    // jsonb_populate_record types each one as a row of the table, and ORDER BY "n" inserts them in
    // body order.
    insert = "INSERT INTO " + target + " AS " + kRoot + " (" + join_all(names, ", ") +
             ") SELECT " + join_all(values, ", ") + " FROM jsonb_array_elements(" +
             g.param(rows.dump()) + "::jsonb) WITH ORDINALITY AS \"_j\"(\"v\", \"n\") CROSS JOIN "
             "LATERAL jsonb_populate_record(NULL::" + target + ", \"_j\".\"v\") AS \"_p\" "
             "ORDER BY \"_j\".\"n\"";
    if (prefer.resolution != Prefer::Resolution::none) {
      // The conflict target is on_conflict when given, otherwise the primary key. Merging sets
      // every inserted column from EXCLUDED; ignoring leaves the existing row unchanged.
      std::vector<std::string> conflict = req.on_conflict.empty() ? t.primary_key : req.on_conflict;
      if (conflict.empty()) {
        throw ApiError(400, "PGRST100", "\"failed to parse on_conflict\"",
                       "'" + t.name + "' has no primary key; name the conflict columns");
      }
      check_columns(t, conflict);
      std::vector<std::string> target_cols, sets;
      for (const auto& c : conflict) target_cols.push_back(quote_ident(c));
      for (const auto& n : names) sets.push_back(n + " = EXCLUDED." + n);
      insert += " ON CONFLICT (" + join_all(target_cols, ", ") + ")";
      insert += prefer.resolution == Prefer::Resolution::merge
                    ? " DO UPDATE SET " + join_all(sets, ", ")
                    : " DO NOTHING";
    }
  }
  // An upsert tells inserted rows from updated ones by their xmax (zero for a row this statement
  // created); views have no such column, so upserts through them answer as plain inserts.
  bool count_inserted = prefer.resolution != Prefer::Resolution::none && !t.is_view;
  if (!count_inserted) {
    insert += want_rows ? " RETURNING " + kRoot + ".*" : " RETURNING 1";
    std::string sql = "WITH \"_w\" AS (" + insert + ") " +
                      (want_rows ? rows_of(g, req, src, "\"_w\" AS " + kRoot)
                                 : "SELECT count(*)::text FROM \"_w\"");
    return Query{db::Statement{std::move(sql), std::move(g.params)}, std::nullopt, Shape::rows};
  }
  // "_w" re-selects only the table's own columns from "_u", so the "_inserted" flag never appears
  // in the returned row objects.
  std::vector<std::string> table_cols;
  for (const auto& c : t.columns) table_cols.push_back(quote_ident(c.name));
  insert += " RETURNING " + kRoot + ".*, (" + kRoot + ".xmax = 0) AS \"_inserted\"";
  std::string with = "WITH \"_u\" AS (" + insert + "), \"_w\" AS (SELECT " +
                     join_all(table_cols, ", ") + " FROM \"_u\") ";
  // The number of newly inserted rows is added as the last column of every output row, which
  // inserted_in_last_column tells the caller.
  std::string inserted = "(SELECT count(*) FROM \"_u\" WHERE \"_inserted\")::text";
  std::string sql =
      with + (want_rows ? "SELECT " + row_output(req.format) + ", " + inserted + " FROM (SELECT " +
                              g.select_list(req.root, src, kRoot) + " FROM \"_w\" AS " + kRoot +
                              ") AS \"_r\""
                        : "SELECT count(*)::text, " + inserted + " FROM \"_u\"");
  Query q{db::Statement{std::move(sql), std::move(g.params)}, std::nullopt, Shape::rows};
  q.inserted_in_last_column = true;
  return q;
}

// Updates every row the request's filters match, using the body's keys as the columns to set. An
// empty object returns an empty result without running any UPDATE.
Query build_update(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   const nlohmann::json& body, bool want_rows) {
  const Table& t = need_table(cat, table);
  if (!body.is_object()) throw invalid_body("the body must be one JSON object");
  std::vector<std::string> cols;
  for (auto it = body.begin(); it != body.end(); ++it) cols.push_back(it.key());
  check_columns(t, cols);
  Source src = table_source(t);
  Gen g(cat);
  if (cols.empty()) {
    return Query{db::Statement{"SELECT NULL::text WHERE false", {}}, std::nullopt, Shape::rows};
  }
  std::string target = qualified(t.schema, t.name);
  std::vector<std::string> sets;
  for (const auto& c : cols) sets.push_back(quote_ident(c) + " = \"_p\"." + quote_ident(c));
  // The body takes a parameter before the filters, so it is always $1 and the filter values follow
  // it.
  std::string body_param = g.param(body.dump());
  std::string w = g.where(req.root, src, kRoot);
  // jsonb_populate_record turns the body into one row "_p" typed like the table. Only the body's
  // keys are SET, from that row's fields. With no filters, the UPDATE has no WHERE and applies to
  // every row.
  std::string update = "UPDATE " + target + " AS " + kRoot + " SET " + join_all(sets, ", ") +
                       " FROM jsonb_populate_record(NULL::" + target + ", " + body_param +
                       "::jsonb) AS \"_p\"" + (w.empty() ? "" : " WHERE " + w) +
                       (want_rows ? " RETURNING " + kRoot + ".*" : " RETURNING 1");
  std::string sql = "WITH \"_w\" AS (" + update + ") " +
                    (want_rows ? rows_of(g, req, src, "\"_w\" AS " + kRoot)
                               : "SELECT count(*)::text FROM \"_w\"");
  return Query{db::Statement{std::move(sql), std::move(g.params)}, std::nullopt, Shape::rows};
}

// Deletes every row the filters match. Without filters there is no WHERE clause, so every row is
// deleted.
Query build_delete(const Catalogue& cat, const std::string& table, const ReadRequest& req,
                   bool want_rows) {
  const Table& t = need_table(cat, table);
  Source src = table_source(t);
  Gen g(cat);
  std::string w = g.where(req.root, src, kRoot);
  std::string del = "DELETE FROM " + qualified(t.schema, t.name) + " AS " + kRoot +
                    (w.empty() ? "" : " WHERE " + w) +
                    (want_rows ? " RETURNING " + kRoot + ".*" : " RETURNING 1");
  std::string sql = "WITH \"_w\" AS (" + del + ") " +
                    (want_rows ? rows_of(g, req, src, "\"_w\" AS " + kRoot)
                               : "SELECT count(*)::text FROM \"_w\"");
  return Query{db::Statement{std::move(sql), std::move(g.params)}, std::nullopt, Shape::rows};
}

// Collects the named parameters of every overload, in first-seen order without repeats. Unnamed
// parameters are skipped.
std::vector<std::string> rpc_argument_names(const Catalogue& cat, const std::string& function) {
  std::vector<std::string> out;
  for (const Function* f : cat.functions_named(function))
    for (const auto& a : f->args)
      if (!a.name.empty() && std::find(out.begin(), out.end(), a.name) == out.end())
        out.push_back(a.name);
  return out;
}

// Chooses one overload of the function from the argument names, or from the shape of the body. It
// then builds the call and wraps it according to what the function returns.
Query build_rpc(const Catalogue& cat, const std::string& function, const ReadRequest& req,
                const nlohmann::json& args, bool args_from_query, bool single_object,
                bool want_count) {
  auto candidates = cat.functions_named(function);
  std::vector<std::string> given;
  if (args.is_object())
    for (auto it = args.begin(); it != args.end(); ++it) given.push_back(it.key());
  // An empty key could never match a declared parameter name, so it is rejected before matching
  // begins.
  if (std::find(given.begin(), given.end(), "") != given.end()) {
    throw ApiError(400, "PGRST100", "\"failed to parse arguments\"",
                   "An argument of public." + function + " has an empty name",
                   "Name every argument as the function declares it.");
  }

  // A function of one unnamed json or jsonb parameter takes the whole body; one of an unnamed
  // text or xml parameter takes a text/plain body as it is.
  auto whole_body_arg = [&](const Function* f) {
    // Applies only to a function with exactly one parameter, and that parameter unnamed. A string
    // body fits text or xml; any other body fits json or jsonb.
    if (f->args.size() != 1 || !f->args[0].name.empty()) return false;
    const std::string& t = f->args[0].type;
    return args.is_string() ? t == "text" || t == "xml" : t == "json" || t == "jsonb";
  };
  // Overloads: functions taking the given names come before one taking the whole body. Two
  // that take the names are ambiguous even when one needs its defaults (PostgreSQL could not
  // tell them apart either).
  std::vector<const Function*> fits[2];
  // fits[0] holds name matches and fits[1] holds whole-body takers. A string body can only ever
  // reach fits[1]. With single_object, any one-parameter function goes into fits[0] whatever its
  // parameter's name.
  for (const Function* f : candidates) {
    if (args.is_string()) {
      if (whole_body_arg(f)) fits[1].push_back(f);
      continue;
    }
    if (single_object && f->args.size() == 1) {
      fits[0].push_back(f);
      continue;
    }
    // A fit needs every given name to be a parameter and every parameter without a default to be
    // given. For example, f(a, b default 1) fits {"a":1} but not {"c":1}. An unnamed parameter
    // without a default never fits this way.
    bool ok = std::all_of(given.begin(), given.end(), [&](const std::string& k) {
      return std::any_of(f->args.begin(), f->args.end(),
                         [&](const FunctionArg& a) { return a.name == k; });
    });
    ok = ok && std::all_of(f->args.begin(), f->args.end(), [&](const FunctionArg& a) {
      return a.has_default ||
             std::find(given.begin(), given.end(), a.name) != given.end();
    });
    if (ok) fits[0].push_back(f);
    else if (whole_body_arg(f)) fits[1].push_back(f);
  }
  const std::vector<const Function*>* chosen = nullptr;
  // The first non-empty level wins, so any name match hides every whole-body overload.
  for (const auto& level : fits) {
    if (!level.empty()) {
      chosen = &level;
      break;
    }
  }
  if (!chosen) {
    std::string sig = args.is_string()      ? "with a single unnamed text parameter"
                      : given.empty() ? "without parameters"
                                      : "with parameters " + join_all(given, ", ");
    throw ApiError(404, "PGRST202",
                   "Could not find the function public." + function + " " + sig +
                       " in the schema cache",
                   "Searched for the function public." + function + " " + sig +
                       ", but no matches were found in the schema cache.");
  }
  // More than one candidate at the chosen level gives a 300 that lists each signature.
  if (chosen->size() > 1) {
    std::vector<std::string> sigs;
    for (const Function* f : *chosen) {
      std::vector<std::string> a;
      for (const auto& arg : f->args) a.push_back((arg.name.empty() ? "" : arg.name + " => ") + arg.type);
      sigs.push_back("public." + function + "(" + join_all(a, ", ") + ")");
    }
    throw ApiError(300, "PGRST203",
                   "Could not choose the best candidate function between: " +
                       join_all(sigs, ", "),
                   "", "Try renaming the parameters or the function itself in the database so "
                       "function overloading can be resolved");
  }
  const Function& fn = *chosen->front();

  Gen g(cat);
  std::vector<std::string> passed;
  // The whole body becomes one parameter cast to the single parameter's type: a string body as its
  // text, any other body as its JSON text.
  if (whole_body_arg(&fn) || (single_object && fn.args.size() == 1)) {
    std::string text = args.is_string() ? args.get<std::string>() : args.dump();
    passed.push_back(g.param(text) + "::" + fn.args[0].type);
  } else {
    // Arguments are passed by name with :=, so their order does not matter. Absent arguments are
    // left out so their defaults apply.
    for (const auto& a : fn.args) {
      if (!args.contains(a.name)) continue;
      const auto& v = args[a.name];
      // Query-string values are already text and are passed unchanged. Body values go through
      // argument_text, and a JSON null becomes a NULL parameter.
      auto text = args_from_query && v.is_string() ? std::optional<std::string>(v.get<std::string>())
                                                   : argument_text(v, a.type);
      std::string ph = text ? g.param(*text) : g.null_param();
      // A row-type parameter given as a JSON object is read field by field.
      std::string value = a.composite && v.is_object()
                              ? "jsonb_populate_record(NULL::" + a.type + ", " + ph + "::jsonb)"
                              : ph + "::" + a.type;
      // For example, a := $1::int.
      passed.push_back(quote_ident(a.name) + " := " + value);
    }
  }
  std::string call = qualified(fn.schema, fn.name) + "(" + join_all(passed, ", ") + ")";

  Query q;
  // CSV is offered only for functions returning a set of composite rows.
  if (req.format == RowFormat::csv && !(fn.returns_composite && fn.returns_set)) {
    throw ApiError(406, "PGRST107", "None of these media types are available: text/csv");
  }
  // The result is read as one text value and shaped as nothing.
  if (fn.returns_void) {
    q.main = db::Statement{"SELECT " + call + "::text", std::move(g.params)};
    q.shape = Shape::nothing;
    return q;
  }
  // A single scalar comes back as its JSON text.
  if (!fn.returns_set && !fn.returns_composite) {
    q.main = db::Statement{"SELECT to_json(" + call + ")::text", std::move(g.params)};
    q.shape = Shape::scalar;
    return q;
  }
  q.shape = fn.returns_set ? Shape::rows : Shape::single_row;
  // The rows are read from "_s", the function's result taken once, so that a count does not
  // call it a second time.
  std::string page, where_sql;
  // For a set of scalars, each value is read as column "v" and turned into JSON. Select, filters
  // and order are not used, so the count covers every value; only limit and offset apply.
  if (!fn.returns_composite) {
    page = "SELECT to_json(" + kRoot + ".\"v\")::text AS \"j\", 1 AS \"_k\" FROM \"_s\" AS " +
           kRoot + g.limit_offset(req.root);
    call = "SELECT " + kRoot + " AS \"v\" FROM " + call + " AS " + kRoot;
  } else {
    // Declared output columns make fields selectable; without them only * works. A return table
    // found in the catalogue lets embeds resolve against it.
    Source src{fn.name, fn.out_columns.empty() ? nullptr : &fn.out_columns,
               fn.return_table ? cat.table(*fn.return_table) : nullptr};
    std::string sel = g.select_list(req.root, src, kRoot);
    std::string w = g.where(req.root, src, kRoot);
    where_sql = w.empty() ? "" : " WHERE " + w;
    page = "SELECT " + row_output(req.format) + ", 1 AS \"_k\" FROM (SELECT " + sel +
           " FROM \"_s\" AS " + kRoot + where_sql + g.order_by(req.root, src, kRoot) +
           g.limit_offset(req.root) + ") AS \"_r\"";
    call = "SELECT * FROM " + call;
  }
  std::string sql;
  // The count runs over "_s" with the same WHERE text, whose placeholders appear twice but whose
  // parameters were added once. LEFT JOIN LATERAL … ON true returns a row carrying the count even
  // when the page is empty.
  if (want_count) {
    sql = "WITH \"_s\" AS MATERIALIZED (" + call + ") SELECT \"_p\".* , \"_c\".\"n\"::text FROM "
          "(SELECT count(*) AS \"n\" FROM \"_s\" AS " + kRoot + where_sql + ") AS \"_c\" "
          "LEFT JOIN LATERAL (" + page + ") AS \"_p\" ON true";
    q.total_in_rows = true;
  } else {
    sql = "WITH \"_s\" AS MATERIALIZED (" + call + ") " + page;
  }
  q.main = db::Statement{std::move(sql), std::move(g.params)};
  return q;
}

}  // namespace vemra::rest
