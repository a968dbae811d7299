#include "rest/routes.hpp"

#include <functional>
#include <set>

#include "db/async.hpp"
#include "http/caller.hpp"
#include "rest/catalogue.hpp"
#include "rest/errors.hpp"
#include "rest/sqlgen.hpp"

namespace vemra::rest {

namespace {

bool accepts_object(const http::Request& req) {
  auto accept = req.headers.get("Accept");
  return accept && accept->find("application/vnd.pgrst.object+json") != std::string_view::npos;
}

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
  if (!range || rr.root.limit || rr.root.offset) return;
  std::string r(*range);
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

std::string join_rows(const db::Result& r) {
  std::string out = "[";
  for (int i = 0; i < r.rows(); ++i) {
    if (i) out.push_back(',');
    // A set of values may hold SQL NULLs (JSON null).
    if (r.is_null(i, 0)) out += "null";
    else out += r.get(i, 0);
  }
  out.push_back(']');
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
  Services& s;

  // Builds with the current catalogue; a name it does not know triggers one reload, since
  // the schema may have changed since it was read.
  db::Awaitable<Query> build(std::function<Query(const Catalogue&)> make) {
    try {
      co_return make(*s.catalogue.get());
    } catch (const ApiError& e) {
      static const std::set<std::string> stale = {"PGRST200", "PGRST202", "PGRST204", "PGRST205",
                                                  "42703"};
      if (!stale.count(e.code)) throw;
    }
    CatalogueStore* catalogue = &s.catalogue;
    co_await db::run_blocking([catalogue] { catalogue->reload_if_older(1000); });
    co_return make(*s.catalogue.get());
  }

  db::Awaitable<http::Response> run(http::Request& req, bool rpc) {
    auto resolved = http::resolve_caller(req, s.secrets.jwt_secret, s.secrets.publishable_key,
                                         http::unix_now());
    if (auto refusal = http::refuse_unless_data_caller(resolved)) co_return *refusal;
    const http::Caller& caller = *resolved.caller;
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
    const std::string name = req.path_params.at(0);
    std::vector<std::string> prefer_values;
    for (auto v : req.headers.all("Prefer")) prefer_values.emplace_back(v);
    Prefer prefer = parse_prefer(prefer_values);
    bool single = accepts_object(req);
    bool head = req.method == "HEAD";
    bool want_count = prefer.count != Prefer::Count::none;

    std::vector<std::string> arg_names;
    if (rpc && (req.method == "GET" || head)) arg_names = rpc_argument_names(*s.catalogue.get(), name);
    ReadRequest rr = parse_request(req.params, arg_names);
    apply_range(req, rr);

    nlohmann::json body;
    if (req.method == "POST" || req.method == "PATCH") {
      if (req.body.empty() && rpc) {
        body = nlohmann::json::object();
      } else {
        body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded()) throw ApiError(400, "PGRST102", "Empty or invalid json");
      }
    }

    bool is_write = !rpc && req.method != "GET" && !head;
    bool want_rows = !is_write || single || prefer.ret == Prefer::Return::representation;

    Query q;
    if (rpc) {
      if (req.method == "GET" || head) {
        body = nlohmann::json::object();
        for (auto& [k, v] : rr.extra) body[k] = v;
      } else if (!body.is_object() && !prefer.single_object) {
        throw ApiError(400, "PGRST102", "Empty or invalid json",
                       "the arguments must be one JSON object");
      }
      bool from_query = req.method == "GET" || head;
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

    db::AsyncTx tx(s.db, db::Actor{caller.role, caller.claims_text, req.method, req.path});
    // A transaction left open by a failure below is rolled back before the failure goes on
    // (awaited, not blocking the thread).
    std::exception_ptr failure;
    http::Response res;
    try {
      res = co_await respond(tx, req, rpc, q, rr, prefer, single, head, want_count, is_write,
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
                                        const Prefer& prefer, bool single, bool head,
                                        bool want_count, bool is_write, bool want_rows) {
    std::vector<db::Statement> statements;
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
    if (q.count) total = std::stoll(std::string(results.back().get(0, 0)));

    http::Response res;
    res.status = 200;
    int n = 0;
    if (q.shape == Shape::rows) {
      // Writes without a representation count their rows in SQL (none when nothing was sent).
      n = is_write && !want_rows ? (main.rows() ? std::stoi(std::string(main.get(0, 0))) : 0)
                                 : main.rows();
      if (!is_write && !total && want_count) total = n;
      if (is_write && want_count) total = n;
      if (single && n != 1) {
        if (writes) co_await tx.rollback();
        co_return not_single(n);
      }
      if (want_rows && !head) {
        res.body = single ? (main.is_null(0, 0) ? "null" : std::string(main.get(0, 0)))
                          : join_rows(main);
      }
    } else if (q.shape == Shape::scalar || q.shape == Shape::single_row) {
      n = 1;
      res.body = main.rows() && !main.is_null(0, 0) ? std::string(main.get(0, 0)) : "null";
    }
    if (writes) {
      if (prefer.rollback) co_await tx.rollback();
      else co_await tx.commit();
    }

    if (q.shape == Shape::nothing) {
      res.status = 204;
    } else if (is_write) {
      res.status = req.method == "POST" ? 201 : (want_rows ? 200 : 204);
      if (req.method == "POST" && !want_rows) res.body.clear();
    }
    if (!res.body.empty() || (want_rows && q.shape != Shape::nothing)) {
      res.headers.set("Content-Type", single ? "application/vnd.pgrst.object+json; charset=utf-8"
                                             : "application/json; charset=utf-8");
    }
    // Content-Range: the rows returned and, when counted, the total.
    long long offset = rr.root.offset.value_or(0);
    std::string total_text = total ? std::to_string(*total) : "*";
    if (is_write) {
      res.headers.set("Content-Range", "*/" + total_text);
    } else if (n > 0 && !skip_main) {
      res.headers.set("Content-Range", std::to_string(offset) + "-" +
                                           std::to_string(offset + n - 1) + "/" + total_text);
    } else {
      res.headers.set("Content-Range", "*/" + total_text);
    }
    if (!is_write && total && !skip_main && offset + n < *total && res.status == 200)
      res.status = 206;
    if (!prefer.applied.empty()) {
      std::string applied;
      for (auto& a : prefer.applied) applied += (applied.empty() ? "" : ", ") + a;
      res.headers.set("Preference-Applied", applied);
    }
    co_return res;
  }
};

db::Awaitable<http::Response> handle(Services& services, http::Request& req, bool rpc) {
  Handler handler{services};
  co_return co_await handler.run(req, rpc);
}

}  // namespace

void register_routes(http::Router& router, Services& services) {
  // Neither blocks: both run on the I/O threads (see Handler).
  auto table = [&services](http::Request& req) { return handle(services, req, false); };
  auto rpc = [&services](http::Request& req) { return handle(services, req, true); };
  for (const char* m : {"GET", "HEAD", "POST"}) router.add_async(m, "/rest/v1/rpc/{name}", rpc);
  for (const char* m : {"GET", "HEAD", "POST", "PATCH", "DELETE"})
    router.add_async(m, "/rest/v1/{table}", table);
}

}  // namespace vemra::rest
