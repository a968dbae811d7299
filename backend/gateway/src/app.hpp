// The services every route folder receives when it registers its routes, and the wiring of
// all route folders onto one router.
#pragma once

#include "core/config.hpp"
#include "core/secrets.hpp"
#include "db/pool.hpp"
#include "http/router.hpp"

namespace vemra {

namespace rest {
class CatalogueStore;
}
namespace mail {
class Outbox;
}
namespace auth {
class AuthService;
}

struct Services {
  const Config& config;
  const Secrets& secrets;
  db::Pool& db;
  rest::CatalogueStore& catalogue;
  mail::Outbox& mail;
  auth::AuthService& auth;
};

// Registers /auth/v1, /rest/v1, /mail and every extra route folder (see README.md).
void register_all_routes(http::Router& router, Services& services);

// Generated from the route folders' sources.cmake files.
void register_extra_routes(http::Router& router, Services& services);

}  // namespace vemra
