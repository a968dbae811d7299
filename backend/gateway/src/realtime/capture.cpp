/*
 * Follows committed row changes in the database and decides who may see them. A dedicated thread
 * (run) owns a libpq connection that LISTENs on vemra_realtime; each notification carries a change
 * id, take reads those rows in notification order, and run passes them to the hub. visible, the
 * Visibility interface, evaluates each table's row rule per identity on a separate set of
 * connections capped by max_checks_, caching the rule per table and role in rules_. PgFeed
 * separately caches which tables and columns are on the feed, read through the shared pool.
 */
#include "realtime/capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include <libpq-fe.h>

#include "core/log.hpp"
#include "db/pool.hpp"
#include "http/caller.hpp"

namespace vemra::realtime {

namespace {

using json = nlohmann::json;

// With the 30-second window in kPurge and a loop that wakes at least every second, a captured row
// lives roughly 30 to 40 seconds.
constexpr auto kPurgeEvery = std::chrono::seconds(10);
// Several gateways may serve one database (each reads every change for its own subscribers),
// so changes are not deleted when read but once they are surely read by all.
constexpr const char* kPurge =
    "DELETE FROM vemra_realtime.changes WHERE captured_at < now() - interval '30 seconds'";
// PgFeed rereads its table list at most this often.
constexpr auto kFeedCacheFor = std::chrono::seconds(2);
// Row rules change only with migrations; a changed rule is in force within this time.
constexpr auto kRuleCacheFor = std::chrono::seconds(10);
// The third argument true makes both settings local to the transaction, so they end at COMMIT or
// ROLLBACK; within one batch each identity's call overrides the previous one before its rule runs.
const std::string kSettings =
    "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";

// Doubles each embedded double quote and wraps the result, e.g. my"tab becomes "my""tab", so names
// can be spliced into SQL text as identifiers.
std::string quote_ident(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

// Frees the libpq result on every return path, including the early ones.
struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

}  // namespace

// If the pipe fails both ends stay -1; stop then only sets the flag and the thread notices at its
// next poll timeout (1 s, or up to 5 s while reconnecting). max_checks_ is at least 1 so
// acquire_check can always open a connection.
Capture::Capture(std::string conninfo, std::string password, std::size_t check_connections)
    : conninfo_(std::move(conninfo)), password_(std::move(password)),
      max_checks_(std::max<std::size_t>(1, check_connections)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

// stop must come before disconnect because the thread uses conn_ until joined.
Capture::~Capture() {
  stop();
  disconnect();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

// Calling start again before stop would assign over a joinable std::thread, which terminates the
// program.
void Capture::start(Hub& hub) {
  hub_ = &hub;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

// The byte written wakes the thread's poll at once; its value is never read.
void Capture::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  if (wake_[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
  thread_.join();
}

bool Capture::connect() {
  // `dbname` holding a whole connection string is expanded by libpq; the password travels
  // apart so that it never appears in a string that could be logged.
  std::vector<const char*> keys = {"dbname", "application_name"};
  std::vector<const char*> values = {conninfo_.c_str(), "vemra-gateway realtime"};
  if (!password_.empty()) {
    keys.push_back("password");
    values.push_back(password_.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 makes libpq expand the dbname value as a full connection string.
  conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (PQstatus(conn_) != CONNECTION_OK) {
    log::warn(std::string("realtime: cannot reach the database: ") + PQerrorMessage(conn_));
    disconnect();
    return false;
  }
  // Without LISTEN no notifications would arrive, so the connection is dropped and run retries
  // with backoff.
  if (!exec("LISTEN vemra_realtime")) {
    disconnect();
    return false;
  }
  // The publication's event trigger keeps capture in step; this only repairs a database where
  // it was off. Another gateway doing the same at the same moment may make it fail: harmless.
  exec("SELECT vemra_realtime.follow_publication()");
  // Also purges on every reconnect; changes captured while disconnected are not replayed.
  exec(kPurge);
  return true;
}

void Capture::disconnect() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

// Logs failures and returns false; each caller decides whether a failure matters.
bool Capture::exec(const char* sql) {
  ResultGuard r{PQexec(conn_, sql)};
  auto st = PQresultStatus(r.r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    log::warn(std::string("realtime: ") + sql + " failed: " + PQerrorMessage(conn_));
    return false;
  }
  return true;
}

// For ids {7,3} the list is the array literal "{7,3}", passed as a single bigint[] parameter; ids
// are integers, so no quoting is needed.
std::vector<Change> Capture::take(const std::vector<std::int64_t>& ids) {
  std::string list = "{";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) list += ",";
    list += std::to_string(ids[i]);
  }
  list += "}";
  const char* params[] = {list.c_str()};
  ResultGuard r{PQexecParams(
      conn_,
      "SELECT id, schema_name, table_name, type, record::text, old_record::text, "
      "to_char(captured_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
      "FROM vemra_realtime.changes WHERE id = ANY($1::bigint[])",
      1, nullptr, params, nullptr, nullptr, 0)};
  std::vector<Change> out;
  // On failure the notified changes are dropped; run receives an empty list.
  if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
    log::warn(std::string("realtime: reading changes failed: ") + PQerrorMessage(conn_));
    return out;
  }
  for (int i = 0; i < PQntuples(r.r); ++i) {
    Change c;
    c.id = std::stoll(PQgetvalue(r.r, i, 0));
    c.schema = PQgetvalue(r.r, i, 1);
    c.table = PQgetvalue(r.r, i, 2);
    c.type = PQgetvalue(r.r, i, 3);
    // Exceptions are off, so malformed text yields a discarded json value instead of throwing.
    if (!PQgetisnull(r.r, i, 4)) c.record = json::parse(PQgetvalue(r.r, i, 4), nullptr, false);
    if (!PQgetisnull(r.r, i, 5)) c.old_record = json::parse(PQgetvalue(r.r, i, 5), nullptr, false);
    c.commit_timestamp = PQgetvalue(r.r, i, 6);
    out.push_back(std::move(c));
  }
  // Notifications arrive in commit order; deliver in that order.
  std::unordered_map<std::int64_t, std::size_t> order;
  // Rows come back in any order: for ids {9,4} returning rows 4 then 9, order maps 9 to 0 and 4 to
  // 1, so the output is 9, 4. Ids already purged are simply missing.
  for (std::size_t i = 0; i < ids.size(); ++i) order.emplace(ids[i], i);
  std::sort(out.begin(), out.end(),
            [&](const Change& a, const Change& b) { return order[a.id] < order[b.id]; });
  return out;
}

// Waits until an idle connection returns or fewer than max_checks_ are open; the count is raised
// under the lock so concurrent callers cannot exceed the cap, while the slow connect itself
// happens outside it.
std::unique_ptr<db::Connection> Capture::acquire_check() {
  {
    std::unique_lock lock(checks_mutex_);
    check_returned_.wait(lock, [&] { return !idle_checks_.empty() || open_checks_ < max_checks_; });
    if (!idle_checks_.empty()) {
      auto c = std::move(idle_checks_.back());
      idle_checks_.pop_back();
      return c;
    }
    ++open_checks_;
  }
  // Quoted as libpq wants, so that no character of the password changes the string.
  std::string info = conninfo_;
  if (!password_.empty()) {
    std::string quoted;
    for (char c : password_) {
      if (c == '\'' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    info += " password='" + quoted + "'";
  }
  try {
    return std::make_unique<db::Connection>(info + " application_name='vemra-gateway realtime'", 256);
  } catch (...) {
    // A failed connect gives its slot back: a null connection decrements open_checks_ and wakes
    // one waiter.
    release_check(nullptr);
    throw;
  }
}

// Unhealthy or null connections are destroyed and free their slot, so the next caller opens a
// fresh one.
void Capture::release_check(std::unique_ptr<db::Connection> c) {
  {
    std::lock_guard lock(checks_mutex_);
    if (c && c->healthy()) {
      idle_checks_.push_back(std::move(c));
    } else {
      --open_checks_;
    }
  }
  check_returned_.notify_one();
}

// Cached per quoted relation and role, fresh for kRuleCacheFor; two threads that both miss load it
// twice and the later store wins.
Capture::Rule Capture::rule(db::Connection& c, const std::string& schema, const std::string& table,
                            const std::string& role) {
  auto rel = quote_ident(schema) + "." + quote_ident(table);
  auto key = rel + "\n" + role;
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(rules_mutex_);
    auto it = rules_.find(key);
    if (it != rules_.end() && now - it->second.loaded < kRuleCacheFor) return it->second;
  }

  auto results = c.pipeline(
      {db::Statement{"SELECT predicate, columns::text FROM vemra_realtime.read_rule($1::regclass, $2)",
                     {rel, role}}});
  Rule r;
  r.loaded = now;
  r.columns = std::make_shared<const json>(json::parse(results.front().get(0, 1), nullptr, false));
  std::string predicate(results.front().get(0, 0));
  // The predicate "false" leaves sql empty, so visible skips that identity. Otherwise the query
  // returns the 0-based positions of passing images: for images [a,b,c] where b and c pass, it
  // returns "1,2".
  if (predicate != "false") {
    // The image is evaluated under the table's own name, which the rule's column references
    // use; the element and position columns have names no table of ours uses.
    r.sql = "SELECT coalesce(string_agg((i.vemra_rt_pos - 1)::text, ','), '') "
            "FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS i(vemra_rt_image, vemra_rt_pos) "
            "WHERE EXISTS (SELECT FROM jsonb_populate_record(NULL::" + rel + ", i.vemra_rt_image) AS " +
            quote_ident(table) + " WHERE " + predicate + ")";
  }
  std::lock_guard lock(rules_mutex_);
  return rules_[key] = std::move(r);
}

std::vector<std::vector<Visibility::Grant>> Capture::visible(
    const std::string& schema, const std::string& table, const std::vector<const json*>& images,
    const std::vector<const Identity*>& identities) {
  // One grant list per image, in image order; an image nobody may see keeps an empty list, and any
  // failure leaves lists empty, hiding rows rather than showing them.
  std::vector<std::vector<Grant>> out(images.size());
  if (images.empty() || identities.empty()) return out;
  json list = json::array();
  for (auto* image : images) list.push_back(*image);
  // With the replace handler, invalid UTF-8 in an image is substituted instead of throwing.
  std::string images_text = list.dump(-1, ' ', false, json::error_handler_t::replace);

  std::unique_ptr<db::Connection> conn;
  // Per identity: its role and claims for the rest of the transaction, then the rule.
  struct Asked {
    std::size_t identity;
    Rule rule;
  };
  std::vector<Asked> asked;
  try {
    conn = acquire_check();
    for (std::size_t i = 0; i < identities.size(); ++i) {
      Rule r = rule(*conn, schema, table, identities[i]->role);
      if (!r.sql.empty()) asked.push_back({i, std::move(r)});
    }
  } catch (const std::exception& e) {
    log::warn(std::string("realtime: cannot read the row rule of ") + schema + "." + table + ": " +
              e.what());
    if (conn) release_check(std::move(conn));
    return out;
  }
  auto statements_for = [&](const std::vector<const Asked*>& which) {
    // Batch layout: BEGIN, then each identity's settings and rule, then COMMIT, so the k-th
    // identity's rule result sits at index 2 + 2k.
    std::vector<db::Statement> s{{"BEGIN", {}}};
    for (auto* a : which) {
      s.push_back({kSettings, {identities[a->identity]->role, identities[a->identity]->claims_text}});
      s.push_back({a->rule.sql, {images_text}});
    }
    s.push_back({"COMMIT", {}});
    return s;
  };
  // Splits the comma list of positions; an empty string adds nothing, and positions beyond the
  // image count are ignored.
  auto record = [&](const Asked& a, const db::Result& r) {
    std::string_view text = r.get(0, 0);
    std::size_t pos = 0;
    while (pos < text.size()) {
      auto comma = text.find(',', pos);
      if (comma == std::string_view::npos) comma = text.size();
      auto index = static_cast<std::size_t>(std::stoul(std::string(text.substr(pos, comma - pos))));
      if (index < out.size()) out[index].push_back(Grant{a.identity, a.rule.columns});
      pos = comma + 1;
    }
  };
  // Rolls back only while the connection is usable and inside a transaction; errors are swallowed
  // because health alone decides whether the connection is reused.
  auto rollback = [&] {
    if (conn->healthy() && conn->in_transaction()) {
      try {
        conn->exec("ROLLBACK");
      } catch (...) {
      }
    }
  };
  std::vector<const Asked*> all;
  for (auto& a : asked) all.push_back(&a);
  if (!all.empty()) {
    try {
      auto results = conn->pipeline(statements_for(all));
      for (std::size_t k = 0; k < all.size(); ++k) record(*all[k], results[2 + 2 * k]);
      // An empty list marks success, so the one-by-one retry below is skipped.
      all.clear();
    } catch (const std::exception&) {
      rollback();
    }
  }
  // Some identity's rule failed (and with it the whole batch): ask once more one by one, so
  // that the failure hides the rows only from that identity.
  for (auto* a : all) {
    // Once the connection is dead, the remaining identities get no grants for these images.
    if (!conn->healthy()) break;
    try {
      auto results = conn->pipeline(statements_for({a}));
      record(*a, results[2]);
    } catch (const std::exception& e) {
      rollback();
      log::warn(std::string("realtime: the row rule of ") + schema + "." + table +
                " failed for a subscriber: " + e.what());
    }
  }
  // Returned even when unhealthy; release_check then destroys it and frees the slot.
  release_check(std::move(conn));
  return out;
}

// Reconnect waits double from 250 ms to a 5000 ms cap and reset after a successful connect; the
// hub keeps ticking while disconnected.
void Capture::run() {
  auto last_tick = std::chrono::steady_clock::now();
  auto last_purge = last_tick;
  int backoff_ms = 250;
  while (!stopping_) {
    if (!conn_ && !connect()) {
      pollfd p{wake_[0], POLLIN, 0};
      ::poll(&p, 1, backoff_ms);
      backoff_ms = std::min(backoff_ms * 2, 5000);
      hub_->tick(http::unix_now(), std::chrono::steady_clock::now());
      continue;
    }
    backoff_ms = 250;
    pollfd fds[2] = {{PQsocket(conn_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    ::poll(fds, wake_[0] >= 0 ? 2 : 1, 1000);
    if (stopping_) break;

    // False means the connection is broken; it is dropped and the next iteration reconnects.
    if (!PQconsumeInput(conn_)) {
      log::warn(std::string("realtime: lost the database connection: ") + PQerrorMessage(conn_));
      disconnect();
      continue;
    }
    std::vector<std::int64_t> ids;
    // Drains every pending notification so one take and dispatch handle the whole batch; payloads
    // that are not integers are skipped.
    while (PGnotify* n = PQnotifies(conn_)) {
      try {
        ids.push_back(std::stoll(n->extra));
      } catch (const std::exception&) {
      }
      PQfreemem(n);
    }
    if (!ids.empty()) {
      try {
        // Errors from take or the hub are logged so the thread keeps running.
        hub_->dispatch(take(ids));
      } catch (const std::exception& e) {
        log::error(std::string("realtime: dispatch failed: ") + e.what());
      }
    }

    auto now = std::chrono::steady_clock::now();
    if (now - last_tick >= std::chrono::seconds(1)) {
      hub_->tick(http::unix_now(), now);
      last_tick = now;
    }
    if (now - last_purge >= kPurgeEvery) {
      exec(kPurge);
      last_purge = now;
    }
  }
}

// Reloads the whole list under the mutex when older than kFeedCacheFor; concurrent callers wait,
// and the zero-initialised loaded_ forces a load on the first call. A table not listed gives
// nullopt; column text that is not an array gives an empty list.
std::optional<std::vector<std::string>> PgFeed::columns(const std::string& schema,
                                                        const std::string& table) {
  std::lock_guard lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (now - loaded_ > kFeedCacheFor) {
    auto lease = pool_.acquire();
    auto results = lease->pipeline({db::Statement{
        "SELECT schema_name, table_name, to_jsonb(columns)::text FROM vemra_realtime.feed_tables()",
        {}}});
    tables_.clear();
    auto& r = results.front();
    for (int i = 0; i < r.rows(); ++i) {
      std::vector<std::string> cols;
      auto parsed = json::parse(r.get(i, 2), nullptr, false);
      if (parsed.is_array())
        for (auto& c : parsed)
          if (c.is_string()) cols.push_back(c.get<std::string>());
      tables_.emplace_back(std::string(r.get(i, 0)) + "." + std::string(r.get(i, 1)),
                           std::move(cols));
    }
    loaded_ = now;
  }
  auto key = schema + "." + table;
  for (auto& [name, cols] : tables_)
    if (name == key) return cols;
  return std::nullopt;
}

}  // namespace vemra::realtime
