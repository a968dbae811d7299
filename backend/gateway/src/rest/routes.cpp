/*
 * Serves the REST table and rpc routes. Each request is authenticated, its Accept header is
 * negotiated, its query string is parsed into a ReadRequest and sqlgen turns that into a Query
 * against the catalogue, reloading the catalogue once when a name is unknown. The query then runs
 * in a transaction and is shaped into a status, body, Content-Type, Content-Range and
 * Preference-Applied. Handler::run turns any ApiError or db::Error thrown below it into an error
 * response; execute builds the query and respond runs it. Table writes and POST rpc go through
 * tx.run and are then committed, or rolled back when Prefer asks; other requests use tx.read.
 */
#include "rest/routes.hpp"

#include <cctype>
#include <functional>
#include <set>

#include "db/async.hpp"
#include "http/caller.hpp"
#include "rest/catalogue.hpp"
#include "rest/errors.hpp"
#include "rest/sqlgen.hpp"

namespace vemra::rest {

namespace {

// What the Accept header asks for: one object or an array, and how rows are written.
struct MediaType {
  // Set for the object media types; respond then answers 406 unless exactly one row came back.
  bool single = false;
  RowFormat format = RowFormat::json;

  // CSV ignores `single`. With nulls stripped, an object gives
  // "application/vnd.pgrst.object+json;nulls=stripped; charset=utf-8" and an array gives
  // "application/vnd.pgrst.array+json;nulls=stripped; charset=utf-8".
  std::string content_type() const {
    if (format == RowFormat::csv) return "text/csv; charset=utf-8";
    std::string t = single ? "application/vnd.pgrst.object+json" : "application/json";
    if (format == RowFormat::json_without_nulls)
      t = (single ? t : "application/vnd.pgrst.array+json") + ";nulls=stripped";
    return t + "; charset=utf-8";
  }
};

// Also lowercases, so media types and parameters compare case-insensitively; all-blank input gives
// "".
std::string trimmed(std::string_view v) {
  auto b = v.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  auto e = v.find_last_not_of(" \t");
  std::string out(v.substr(b, e - b + 1));
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first offered type this server writes; GeoJSON and plans are not among them.
MediaType negotiate(const http::Request& req) {
  auto accept = req.headers.get("Accept");
  // A missing or blank Accept header means a JSON array.
  if (!accept || trimmed(*accept).empty()) return {};
  std::string_view list = *accept;
  std::size_t start = 0;
  // `<=` lets the item after the last comma be read; the loop ends once `start` passes the end. An
  // empty item trims to "" and matches no type.
  while (start <= list.size()) {
    auto end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    start = end + 1;
    auto semi = item.find(';');
    std::string type = trimmed(item.substr(0, semi));
    bool stripped = false, refused = false;
    // Only nulls=stripped and the exact zero-q spellings matter; other parameters are ignored.
    while (semi != std::string_view::npos) {
      auto next = item.find(';', semi + 1);
      std::string param = trimmed(item.substr(semi + 1, next == std::string_view::npos
                                                            ? std::string_view::npos
                                                            : next - semi - 1));
      if (param == "nulls=stripped") stripped = true;
      if (param == "q=0" || param == "q=0.0" || param == "q=0.00" || param == "q=0.000")
        refused = true;
      semi = next;
    }
    // An item refused by q=0 is skipped, and later items are still tried.
    if (refused) continue;
    MediaType m;
    m.format = stripped ? RowFormat::json_without_nulls : RowFormat::json;
    if (type == "application/json" || type == "application/*" || type == "*/*" ||
        type == "application/vnd.pgrst.array+json")
      return m;
    if (type == "application/vnd.pgrst.object+json" || type == "application/vnd.pgrst.object") {
      m.single = true;
      return m;
    }
    // CSV is returned as a new MediaType, so nulls=stripped has no effect on it.
    if (type == "text/csv" || type == "text/*") return MediaType{false, RowFormat::csv};
  }
  // Reached only when no item matched; the message repeats the raw header.
  throw ApiError(406, "PGRST107",
                 "None of these media types are available: " + std::string(*accept));
}

// An absent profile header passes. A present one must equal "public" exactly, since the comparison
// is case-sensitive.
std::optional<http::Response> check_profile(const http::Request& req) {
  for (const char* h : {"Accept-Profile", "Content-Profile"}) {
    auto v = req.headers.get(h);
    if (v && *v != "public") {
      return error_response(ApiError(406, "PGRST106", "Invalid schema: " + std::string(*v), "",
                                     "Only the following schemas are exposed: public"));
    }
  }
  return std::nullopt;
}

// Range: 0-24 (items), when the query does not already say limit/offset.
void apply_range(const http::Request& req, ReadRequest& rr) {
  auto range = req.headers.get("Range");
  // An explicit limit or offset in the query wins over Range.
  if (!range || rr.root.limit || rr.root.offset) return;
  std::string r(*range);
  // "items=10-19" gives offset 10 and limit 10, and "5-" gives offset 5 with no limit. "20-10"
  // sets only offset 20. "-5" or "a-3" makes stoll throw, which becomes a 416.
  if (r.rfind("items=", 0) == 0) r = r.substr(6);
  auto dash = r.find('-');
  if (dash == std::string::npos) return;
  try {
    long long from = std::stoll(r.substr(0, dash));
    rr.root.offset = from;
    if (dash + 1 < r.size()) {
      long long to = std::stoll(r.substr(dash + 1));
      if (to >= from) rr.root.limit = to - from + 1;
    }
  } catch (const std::exception&) {
    throw ApiError(416, "PGRST103", "Requested range not satisfiable", "bad Range header " + r);
  }
}

// Column 0 of each row is already JSON text, so the rows are only joined into an array.
std::string join_rows(const db::Result& r, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out.push_back(',');
    // A set of values may hold SQL NULLs (JSON null).
    if (r.is_null(i, 0)) out += "null";
    else out += r.get(i, 0);
  }
  out.push_back(']');
  return out;
}

// Column 0 holds each row's fields as PostgreSQL writes a record, column 1 the header.
std::string csv_rows(const db::Result& r, int n) {
  // No rows means no header either. Otherwise row 0's column 1 supplies the header and each row
  // follows on its own line.
  if (n == 0) return "";
  std::string out(r.get(0, 1));
  for (int i = 0; i < n; ++i) {
    out.push_back('\n');
    out += r.get(i, 0);
  }
  return out;
}

http::Response not_single(int rows) {
  return error_response(ApiError(406, "PGRST116",
                                 "JSON object requested, multiple (or no) rows returned",
                                 "The result contains " + std::to_string(rows) + " rows"));
}

// Runs on the I/O thread that read the request (Router::add_async): the database is awaited,
// never waited for, and the rare blocking step (a catalogue reload) goes to another thread.
struct Handler {
  // The catalogue, secrets, config and database are all reached through this reference.
  Services& s;

  // Builds with the current catalogue; a name it does not know triggers one reload, since
  // the schema may have changed since it was read.
  db::Awaitable<Query> build(std::function<Query(const Catalogue&)> make) {
    // Taken before the first attempt, so the reload only has to produce a catalogue read at or
    // after this moment.
    long long asked_at = CatalogueStore::now_ms();
    try {
      co_return make(*s.catalogue.get());
    } catch (const ApiError& e) {
      static const std::set<std::string> stale = {"PGRST200", "PGRST202", "PGRST204", "PGRST205",
                                                  "42703"};
      // Only codes that can come from a catalogue missing a name lead to a reload; other errors
      // pass up unchanged.
      if (!stale.count(e.code)) throw;
    }
    // A coroutine cannot co_await inside a catch handler, so the reload happens here, after the
    // handler has exited.
    co_await refresh_since(asked_at);
    // An error on this second attempt propagates, so there is never more than one reload per
    // build.
    co_return make(*s.catalogue.get());
  }

  // A catalogue read at or after `asked_at` (off the I/O thread: it may load or wait for a load).
  db::Awaitable<void> refresh_since(long long asked_at) {
    CatalogueStore* catalogue = &s.catalogue;
    // The store pointer and time are captured by value for the job that db::run_blocking runs.
    co_await db::run_blocking([catalogue, asked_at] { catalogue->refresh_since(asked_at); });
  }

  db::Awaitable<http::Response> run(http::Request& req, bool rpc) {
    auto resolved = http::resolve_caller(req, s.secrets.jwt_secret, s.secrets.publishable_key,
                                         http::unix_now());
    // A request without an acceptable data caller gets the refusal response and goes no further.
    if (auto refusal = http::refuse_unless_data_caller(resolved)) co_return *refusal;
    const http::Caller& caller = *resolved.caller;
    // Passed to error_response for database errors, decided only by whether the role is "anon".
    bool signed_in = caller.role != "anon";
    try {
      if (auto refusal = check_profile(req)) co_return *refusal;
      co_return co_await execute(req, caller, rpc);
    } catch (const ApiError& e) {
      co_return error_response(e);
    } catch (const db::Error& e) {
      co_return error_response(e, signed_in);
    }
  }

  db::Awaitable<http::Response> execute(http::Request& req, const http::Caller& caller,
                                        bool rpc) {
    // The table or function name taken from the route pattern.
    const std::string name = req.path_params.at(0);
    std::vector<std::string> prefer_values;
    // Every Prefer header is gathered so parse_prefer sees all of them.
    for (auto v : req.headers.all("Prefer")) prefer_values.emplace_back(v);
    Prefer prefer = parse_prefer(prefer_values);
    MediaType media = negotiate(req);
    bool single = media.single;
    bool head = req.method == "HEAD";
    bool want_count = prefer.count != Prefer::Count::none;

    std::vector<std::string> arg_names;
    // The argument names decide which query parameters become arguments rather than filters, so an
    // unknown function triggers one reload first.
    if (rpc && (req.method == "GET" || head)) {
      // The query string names the arguments, so the procedure must be known before it is read.
      long long asked_at = CatalogueStore::now_ms();
      if (s.catalogue.get()->functions_named(name).empty()) co_await refresh_since(asked_at);
      arg_names = rpc_argument_names(*s.catalogue.get(), name);
    }
    // Parsed before apply_range, which only applies Range when the query set no limit or offset.
    ReadRequest rr = parse_request(req.params, arg_names);
    rr.format = media.format;
    rr.max_result_bytes = s.config.max_result;
    apply_range(req, rr);

    nlohmann::json body;
    // Only POST and PATCH read a body; for other methods `body` stays JSON null.
    if (req.method == "POST" || req.method == "PATCH") {
      auto content_type = req.headers.get("Content-Type");
      // An empty rpc body means no arguments. A text/plain body is passed as one JSON string, and
      // any other body must parse as JSON or the request gets a 400.
      if (req.body.empty() && rpc) {
        body = nlohmann::json::object();
      } else if (rpc && content_type && trimmed(*content_type).rfind("text/plain", 0) == 0) {
        body = req.body;  // for a function of one unnamed text parameter
      } else {
        body = http::parse_client_json(req.body);
        if (body.is_discarded()) throw ApiError(400, "PGRST102", "Empty or invalid json");
      }
    }

    // is_write covers table POST, PATCH and DELETE. Reads always want rows; writes want them only
    // for an object response or return=representation.
    bool is_write = !rpc && req.method != "GET" && !head;
    bool want_rows = !is_write || single || prefer.ret == Prefer::Return::representation;

    Query q;
    if (rpc) {
      if (req.method == "GET" || head) {
        body = nlohmann::json::object();
        // For GET and HEAD rpc the arguments come from the query parameters that parse_request set
        // aside.
        for (auto& [k, v] : rr.extra) body[k] = v;
      } else if (!body.is_object() && !body.is_string() && !prefer.single_object) {
        throw ApiError(400, "PGRST102", "Empty or invalid json",
                       "the arguments must be one JSON object");
      }
      bool from_query = req.method == "GET" || head;
      // The lambdas capture by reference because build may call them twice.
      q = co_await build([&](const Catalogue& c) {
        return build_rpc(c, name, rr, body, from_query, prefer.single_object, want_count);
      });
    } else if (req.method == "GET" || head) {
      q = co_await build([&](const Catalogue& c) { return build_read(c, name, rr, want_count); });
    } else if (req.method == "POST") {
      q = co_await build([&](const Catalogue& c) {
        return build_insert(c, name, rr, body, prefer, want_rows);
      });
    } else if (req.method == "PATCH") {
      q = co_await build(
          [&](const Catalogue& c) { return build_update(c, name, rr, body, want_rows); });
    } else {
      q = co_await build([&](const Catalogue& c) { return build_delete(c, name, rr, want_rows); });
    }

    // The role, claims, method and path are handed to the transaction as its actor.
    db::AsyncTx tx(s.db, db::Actor{caller.role, caller.claims_text, req.method, req.path});
    // A transaction left open by a failure below is rolled back before the failure goes on
    // (awaited, not blocking the thread).
    std::exception_ptr failure;
    http::Response res;
    try {
      res = co_await respond(tx, req, rpc, q, rr, prefer, media, head, want_count, is_write,
                             want_rows);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (tx.open()) {
        try {
          co_await tx.rollback();
        } catch (...) {
        }
      }
      std::rethrow_exception(failure);
    }
    co_return res;
  }

  db::Awaitable<http::Response> respond(db::AsyncTx& tx, http::Request& req, bool rpc,
                                        const Query& q, const ReadRequest& rr,
                                        const Prefer& prefer, const MediaType& media,
                                        bool head, bool want_count, bool is_write,
                                        bool want_rows) {
    bool single = media.single;
    std::vector<db::Statement> statements;
    // HEAD on a table with a count runs only the count statement, and `main` stays an empty
    // Result.
    bool skip_main = head && q.count && !rpc;
    if (!skip_main) statements.push_back(q.main);
    if (q.count) statements.push_back(*q.count);
    std::vector<db::Result> results;
    bool writes = is_write || (rpc && req.method == "POST");
    if (writes) {
      results = co_await tx.run(std::move(statements));
    } else {
      results = co_await tx.read(std::move(statements));
    }
    db::Result main = skip_main ? db::Result() : results.front();
    std::optional<long long> total;
    // The count statement is pushed last, so its first cell is the total.
    if (q.count) total = std::stoll(std::string(results.back().get(0, 0)));

    http::Response res;
    res.status = 200;
    int n = 0;
    if (q.shape != Shape::nothing) {
      // Writes without a representation count their rows in SQL (none when nothing was sent).
      n = is_write && !want_rows ? (main.rows() ? std::stoi(std::string(main.get(0, 0))) : 0)
                                 : main.rows();
      // Here the last column carries the total. An empty page still comes back as one row whose
      // second-to-last column is null, so n drops to 0.
      if (q.total_in_rows) {
        int last = main.columns() - 1;
        total = main.rows() ? std::stoll(std::string(main.get(0, last))) : 0;
        if (n == 1 && main.is_null(0, last - 1)) n = 0;  // an empty page
      }
    }
    // Only updates, deletes and procedures are limited by max-affected; the statement fails
    // (and its transaction is rolled back by the caller) rather than change more rows.
    if (rpc || req.method == "PATCH" || req.method == "DELETE") {
      // The rows shape counts n; the scalar and single-row shapes count as 1 row.
      long long affected = q.shape == Shape::nothing ? 0 : q.shape == Shape::rows ? n : 1;
      if (auto violation = max_affected_violation(prefer, affected)) throw *violation;
    }
    if (q.shape == Shape::rows) {
      // With no count statement, the rows themselves give the total.
      if (!is_write && !total && want_count) total = n;
      if (is_write && want_count) total = n;
      // A write is rolled back before the 406, so no change is kept.
      if (single && n != 1) {
        if (writes) co_await tx.rollback();
        co_return not_single(n);
      }
      if (want_rows && !head) {
        if (single) res.body = main.is_null(0, 0) ? "null" : std::string(main.get(0, 0));
        else if (media.format == RowFormat::csv) res.body = csv_rows(main, n);
        else res.body = join_rows(main, n);
      }
    } else if (q.shape == Shape::scalar || q.shape == Shape::single_row) {
      // n is set to 1 so Content-Range reports "0-0" for a scalar result.
      if (want_count && !total) total = n ? 1 : 0;
      res.body = n && !main.is_null(0, 0) ? std::string(main.get(0, 0)) : "null";
      n = 1;
    }
    // Commit comes only after the max-affected and object checks have passed.
    if (writes) {
      if (prefer.rollback) co_await tx.rollback();
      else co_await tx.commit();
    }

    if (q.shape == Shape::nothing) {
      res.status = 204;
    } else if (is_write) {
      // POST gives 201; PATCH and DELETE give 200 when rows were returned and 204 otherwise.
      res.status = req.method == "POST" ? 201 : (want_rows ? 200 : 204);
      // An upsert that only updated or skipped rows created nothing.
      if (q.inserted_in_last_column &&
          (!main.rows() || std::stoll(std::string(main.get(0, main.columns() - 1))) == 0))
        res.status = 200;
      if (req.method == "POST" && !want_rows) res.body.clear();
    }
    // Content-Type is also set for an empty result that asked for rows, such as HEAD.
    if (!res.body.empty() || (want_rows && q.shape != Shape::nothing)) {
      res.headers.set("Content-Type", media.content_type());
    }
    // Content-Range: the rows returned and, when counted, the total.
    long long offset = rr.root.offset.value_or(0);
    // "*" stands for an uncounted total. Offset 10, n 5 and total 42 give "10-14/42".
    std::string total_text = total ? std::to_string(*total) : "*";
    if (is_write) {
      res.headers.set("Content-Range", "*/" + total_text);
    } else if (n > 0 && !skip_main) {
      res.headers.set("Content-Range", std::to_string(offset) + "-" +
                                           std::to_string(offset + n - 1) + "/" + total_text);
    } else {
      res.headers.set("Content-Range", "*/" + total_text);
    }
    // Offset 50 with a total of 42 gets a 416. An offset equal to the total still yields an empty
    // 200.
    if (!is_write && total && offset > *total) {
      // A counted read that starts past the last row has no page to give.
      http::Response past = error_response(ApiError(
          416, "PGRST103", "Requested range not satisfiable",
          "An offset of " + std::to_string(offset) + " was requested, but there are only " +
              std::to_string(*total) + " rows."));
      past.headers.set("Content-Range", "*/" + std::to_string(*total));
      co_return past;
    }
    // A counted page that stops before the total is partial: offset 0, n 10 and total 42 gives
    // 206.
    if (!is_write && total && !skip_main && offset + n < *total && res.status == 200)
      res.status = 206;
    if (!prefer.applied.empty()) {
      std::string applied;
      // Applied preferences are joined with ", ".
      for (auto& a : prefer.applied) applied += (applied.empty() ? "" : ", ") + a;
      res.headers.set("Preference-Applied", applied);
    }
    co_return res;
  }
};

// The Handler lives in this coroutine's frame for as long as run is suspended.
db::Awaitable<http::Response> handle(Services& services, http::Request& req, bool rpc) {
  Handler handler{services};
  co_return co_await handler.run(req, rpc);
}

}  // namespace

void register_routes(http::Router& router, Services& services) {
  // Neither blocks: both run on the I/O threads (see Handler).
  auto table = [&services](http::Request& req) { return handle(services, req, false); };
  auto rpc = [&services](http::Request& req) { return handle(services, req, true); };
  // rpc accepts only GET, HEAD and POST; the table route also accepts PATCH and DELETE.
  for (const char* m : {"GET", "HEAD", "POST"}) router.add_async(m, "/rest/v1/rpc/{name}", rpc);
  for (const char* m : {"GET", "HEAD", "POST", "PATCH", "DELETE"})
    router.add_async(m, "/rest/v1/{table}", table);
}

}  // namespace vemra::rest
