// What the REST interface may name: tables and views of the exposed schema with their
// columns, the foreign keys between them, and the functions callable as rpc/<name>. Read from
// pg_catalog at start and again after every schema change; every identifier in a request is
// checked against it before it becomes part of a statement.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vemra::db {
class Pool;
}

namespace vemra::rest {

struct Column {
  std::string name;
  std::string type;  // format_type(), e.g. "uuid", "text[]", "timestamp with time zone"
  bool nullable = true;
  std::optional<std::string> default_sql;  // the column default as the database prints it
  bool generated = false;
};

struct Table {
  std::string schema, name;
  bool is_view = false;
  std::vector<Column> columns;
  std::vector<std::string> primary_key;
  std::vector<std::vector<std::string>> unique_keys;  // includes the primary key

  const Column* column(const std::string& name) const;
  bool is_unique(const std::vector<std::string>& cols) const;  // some unique key is within cols
};

// A foreign key: `table(columns)` references `ref_table(ref_columns)`. Keys of base tables are
// also listed for the views that show their columns (under the same name).
struct ForeignKey {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  std::string ref_table;
  std::vector<std::string> ref_columns;
};

struct FunctionArg {
  std::string name;
  std::string type;
  bool has_default = false;
  bool composite = false;  // a row type: a JSON object argument is read field by field
};

struct Function {
  std::string schema, name;
  std::vector<FunctionArg> args;  // input arguments only
  std::string return_type;        // format_type of the result
  bool returns_set = false;
  bool returns_composite = false;  // a row type (table, record with OUT columns)
  bool returns_void = false;
  std::optional<std::string> return_table;  // the table whose row type it returns, if any
  std::vector<Column> out_columns;          // columns of the result rows (OUT/TABLE or table)
  bool is_volatile = true;
};

class Catalogue {
 public:
  std::string schema = "public";
  std::map<std::string, Table> tables;
  std::vector<ForeignKey> foreign_keys;
  std::multimap<std::string, Function> functions;

  const Table* table(const std::string& name) const;
  std::vector<const Function*> functions_named(const std::string& name) const;

  static Catalogue load(db::Pool& pool, const std::string& schema = "public");
};

// The current catalogue, swapped atomically when it is reloaded.
class CatalogueStore {
 public:
  explicit CatalogueStore(db::Pool& pool) : pool_(pool) {}
  std::shared_ptr<const Catalogue> get() const;
  void reload();
  // For a name that was not found at `asked_at_ms` (steady clock): returns once the catalogue
  // comes from a load that started at or after that moment, so that a table or procedure
  // created before the request is known. Callers asking meanwhile share one load; loads start
  // at most every `min_gap_ms`, so unknown names cannot keep the database busy reloading.
  void refresh_since(long long asked_at_ms, long long min_gap_ms = 200);
  static long long now_ms();
  void set(Catalogue c);  // for tests

 private:
  db::Pool& pool_;
  mutable std::mutex mutex_;
  std::condition_variable loaded_;
  std::shared_ptr<const Catalogue> current_ = std::make_shared<Catalogue>();
  long long started_at_ms_ = 0;  // when the load that gave `current_` began
  bool loading_ = false;
};

}  // namespace vemra::rest
