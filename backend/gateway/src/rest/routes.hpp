// /rest/v1: tables and views (GET, HEAD, POST, PATCH, DELETE) and rpc/<name> (GET, HEAD, POST).
#pragma once

#include "app.hpp"

namespace vemra::rest {

void register_routes(http::Router& router, Services& services);

}  // namespace vemra::rest
