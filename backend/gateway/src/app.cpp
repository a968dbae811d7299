/*
 * Wires every route folder onto one router in a fixed order: auth, rest, mail, then the generated
 * extra folders.
 */
#include "app.hpp"

#include "auth/routes.hpp"
#include "mail/routes.hpp"
#include "rest/routes.hpp"

namespace vemra {

void register_all_routes(http::Router& router, Services& services) {
  auth::register_routes(router, services);
  rest::register_routes(router, services);
  mail::register_routes(router, services);
  register_extra_routes(router, services);
}

}  // namespace vemra
