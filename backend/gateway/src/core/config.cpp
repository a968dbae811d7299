/*
 * Builds a Config from environment variables and command-line options, then fills in defaults that
 * depend on other settings. A single table maps each option name to a setter that parses and
 * stores the value. Both sources use that table, and the environment is read first, so a
 * command-line value overwrites it. Bad values, unknown options and missing required settings all
 * throw std::invalid_argument with a message naming the option. The derived defaults are applied
 * only after both sources are read, so they see the final values.
 */
#include "core/config.hpp"

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace vemra {

namespace {

// The whole string must parse: "12x" stops after two characters and is rejected. Overflow and
// non-numbers are caught too, and all of these are rethrown with the option's name.
int to_int(const std::string& name, const std::string& v) {
  try {
    std::size_t used = 0;
    int n = std::stoi(v, &used);
    if (used != v.size()) throw std::invalid_argument(v);
    return n;
  } catch (const std::exception&) {
    throw std::invalid_argument("--" + name + " needs a whole number, got \"" + v + "\"");
  }
}

// Only these exact lower-case spellings are accepted, so "On" or "TRUE" throws.
bool to_bool(const std::string& name, const std::string& v) {
  if (v == "on" || v == "true" || v == "1" || v == "yes") return true;
  if (v == "off" || v == "false" || v == "0" || v == "no") return false;
  throw std::invalid_argument("--" + name + " needs on or off, got \"" + v + "\"");
}

// Splits on commas and drops empty items, so "a,,b," gives {"a","b"} and an empty string gives an
// empty list. The loop runs while start <= size, so the piece after the last comma is still
// examined.
std::vector<std::string> split_list(const std::string& v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= v.size()) {
    auto end = v.find(',', start);
    if (end == std::string::npos) end = v.size();
    auto item = v.substr(start, end - start);
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

Config Config::from_args(int argc, char** argv) {
  Config c;
  using Setter = std::function<void(const std::string&)>;
  std::map<std::string, Setter> setters = {
      {"listen", [&](auto& v) { c.listen = v; }},
      {"port", [&](auto& v) { c.port = to_int("port", v); }},
      {"public-url", [&](auto& v) { c.public_url = v; }},
      {"db", [&](auto& v) { c.db = v; }},
      {"db-password-file", [&](auto& v) { c.db_password_file = v; }},
      {"secrets-dir", [&](auto& v) { c.secrets_dir = v; }},
      {"assets-dir", [&](auto& v) { c.assets_dir = v; }},
      {"io-threads", [&](auto& v) { c.io_threads = to_int("io-threads", v); }},
      {"workers", [&](auto& v) { c.workers = to_int("workers", v); }},
      {"db-pool", [&](auto& v) { c.db_pool = to_int("db-pool", v); }},
      {"read-timeout", [&](auto& v) { c.read_timeout = to_int("read-timeout", v); }},
      {"max-body", [&](auto& v) { c.max_body = static_cast<std::size_t>(to_int("max-body", v)); }},
      {"max-connections", [&](auto& v) { c.max_connections = to_int("max-connections", v); }},
      {"max-result", [&](auto& v) { c.max_result = static_cast<std::size_t>(to_int("max-result", v)); }},
      {"confirm-email", [&](auto& v) { c.confirm_email = to_bool("confirm-email", v); }},
      {"secure-email-change",
       [&](auto& v) { c.secure_email_change = to_bool("secure-email-change", v); }},
      {"jwt-expiry", [&](auto& v) { c.jwt_expiry = to_int("jwt-expiry", v); }},
      {"otp-expiry", [&](auto& v) { c.otp_expiry = to_int("otp-expiry", v); }},
      {"otp-interval", [&](auto& v) { c.otp_interval = to_int("otp-interval", v); }},
      {"reauth-window", [&](auto& v) { c.reauth_window = to_int("reauth-window", v); }},
      {"refresh-reuse-interval",
       [&](auto& v) { c.refresh_reuse_interval = to_int("refresh-reuse-interval", v); }},
      {"password-attempts", [&](auto& v) { c.password_attempts = to_int("password-attempts", v); }},
      {"otp-attempts", [&](auto& v) { c.otp_attempts = to_int("otp-attempts", v); }},
      {"attempt-window", [&](auto& v) { c.attempt_window = to_int("attempt-window", v); }},
      {"site-url", [&](auto& v) { c.site_url = v; }},
      {"redirect-allow", [&](auto& v) { c.redirect_allow = split_list(v); }},
      {"google-stand-in", [&](auto& v) { c.google_stand_in = to_bool("google-stand-in", v); }},
      {"session-inactivity",
       [&](auto& v) { c.session_inactivity = to_int("session-inactivity", v); }},
      {"allowed-hosts", [&](auto& v) { c.allowed_hosts = split_list(v); }},
      {"storage-dir", [&](auto& v) { c.storage_dir = v; }},
      {"storage-public-base", [&](auto& v) { c.storage_public_base = v; }},
      {"fetch-allow", [&](auto& v) { c.fetch_allow = v; }},
      {"video-oembed", [&](auto& v) { c.video_oembed = v; }},
  };

  // Environment first, so that options on the command line win.
  for (auto& [name, set] : setters) {
    // The option "db-pool", for example, is read from VEMRA_GATEWAY_DB_POOL.
    std::string env = "VEMRA_GATEWAY_";
    for (char ch : name) env.push_back(ch == '-' ? '_' : static_cast<char>(std::toupper(ch)));
    if (const char* v = std::getenv(env.c_str())) set(v);
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every argument must start with "--". Both "--name=value" and "--name value" are accepted; in
    // the second form the next argument becomes the value even if it also starts with "--".
    if (arg.rfind("--", 0) != 0) throw std::invalid_argument("unexpected argument " + arg);
    std::string name, value;
    auto eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(2, eq - 2);
      value = arg.substr(eq + 1);
    } else {
      name = arg.substr(2);
      if (i + 1 >= argc) throw std::invalid_argument("--" + name + " needs a value");
      value = argv[++i];
    }
    auto it = setters.find(name);
    if (it == setters.end()) throw std::invalid_argument("unknown option --" + name);
    it->second(value);
  }

  // hardware_concurrency may report 0, hence the floor of 1. With 8 cores the defaults are 8 I/O
  // threads, 32 workers and a pool of 32; with 2 cores they are 8 workers and a pool still raised
  // to 16.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (c.io_threads <= 0) c.io_threads = static_cast<int>(cores);
  if (c.workers <= 0) c.workers = static_cast<int>(cores * 4);
  // Every worker may hold a connection, and so may the REST requests the I/O threads have in
  // flight (they wait for the database there, without a thread of their own): at least 16.
  if (c.db_pool <= 0) c.db_pool = std::max(c.workers, 16);
  if (c.public_url.empty()) c.public_url = "http://" + c.listen + ":" + std::to_string(c.port);
  while (!c.public_url.empty() && c.public_url.back() == '/') c.public_url.pop_back();
  if (c.site_url.empty()) c.site_url = "http://localhost:5173/";
  if (c.redirect_allow.empty()) {
    // The interface at the site address (under either loopback name), the desktop host's own
    // scheme and its deep links. Only that port: any program on this machine can listen on
    // another one, and a link asked for in someone's name would hand it their session.
    // Anything else falls back to the site address.
    std::string origin = c.site_url.substr(0, c.site_url.find('/', c.site_url.find("://") + 3));
    auto colon = origin.rfind(':');
    std::string port = colon > origin.find("://") ? origin.substr(colon) : "";
    c.redirect_allow = {origin, "http://localhost" + port, "http://127.0.0.1" + port, "vemra://*",
                        "vemra-app://*"};
  }
  // These are checked after both sources are read, so either the environment or the command line
  // can supply them.
  if (c.db.empty()) throw std::invalid_argument("--db is required");
  if (c.secrets_dir.empty()) throw std::invalid_argument("--secrets-dir is required");
  return c;
}

}  // namespace vemra
