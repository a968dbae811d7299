// vemra-gateway: the local backend's one server. See README.md for its options.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <exception>
#include <thread>

#include "app.hpp"
#include "auth/service.hpp"
#include "core/crypto.hpp"
#include "core/log.hpp"
#include "db/async.hpp"
#include "http/server.hpp"
#include "mail/outbox.hpp"
#include "rest/catalogue.hpp"
#include "storage/removals.hpp"
#include "storage/service.hpp"

using namespace vemra;

namespace {

std::string conninfo(const Config& config) {
  std::string info = config.db;
  if (!config.db_password_file.empty()) {
    // Quoted as libpq wants, so that no character of the password changes the string.
    std::string pw = read_secret_file(config.db_password_file);
    std::string quoted = "'";
    for (char c : pw) {
      if (c == '\'' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    info += " password=" + quoted + "'";
  }
  return info + " application_name=vemra-gateway";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    crypto::init();
    // `vemra-gateway hash-password`: the argon2id hash of the password on standard input, for
    // scripts that create accounts directly in the database (the demo seed).
    if (argc == 2 && std::string(argv[1]) == "hash-password") {
      std::string password;
      std::getline(std::cin, password);
      std::cout << crypto::hash_password(password) << "\n";
      return 0;
    }
    Config config = Config::from_args(argc, argv);
    Secrets secrets = Secrets::load_or_create(config.secrets_dir);
    db::Pool pool(conninfo(config), static_cast<std::size_t>(config.db_pool));
    pool.set_read_timeout(std::chrono::milliseconds(std::max(1, config.read_timeout)));

    rest::CatalogueStore catalogue(pool);
    // The database may still be starting: try for a while before giving up.
    for (int attempt = 0;; ++attempt) {
      try {
        catalogue.reload();
        break;
      } catch (const db::Error& e) {
        if (attempt >= 50) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    mail::Outbox outbox(pool, config.public_url);
    auth::AuthService auth(config, secrets, pool, outbox);

    Services services{config, secrets, pool, catalogue, outbox, auth};
    http::Router router(
        [&secrets](std::string_view key) {
          return crypto::equal_constant_time(key, secrets.publishable_key);
        },
        config.max_body);
    std::vector<std::string> hosts = config.allowed_hosts;
    for (const auto& url : {config.public_url, config.storage_public_base})
      if (auto authority = http::url_authority(url); !authority.empty()) hosts.push_back(authority);
    router.require_host(std::move(hosts));
    register_all_routes(router, services);
    // Objects whose rows the database has deleted (a deleted project's files) go from the store.
    storage::RemovalDrain removals(pool, storage::service(config).store);

    http::Server::Options options{config.listen, config.port, config.io_threads, config.workers};
    // Each connection is a file descriptor, beside the database pool's and open files: past
    // the process's limit accepting would fail instead of answering 503.
    options.max_connections = config.max_connections;
    if (rlimit lim{}; ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
      long room = static_cast<long>(lim.rlim_cur) - 2L * config.db_pool - 64;
      options.max_connections = static_cast<int>(std::clamp<long>(room, 16, options.max_connections));
    }
    http::Server server(router, options);
    server.start();
    log::info("vemra-gateway listening on " + config.listen + ":" + std::to_string(server.port()) +
              " (" + std::to_string(config.io_threads) + " I/O threads, " +
              std::to_string(config.workers) + " workers)");
    server.wait_for_signal();
    log::info("vemra-gateway stopping");
    // scripts/backend stop waits five seconds before it kills.
    server.stop(std::chrono::seconds(3));
    db::stop_blocking_work();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemra-gateway: %s\n", e.what());
    return 1;
  }
}
