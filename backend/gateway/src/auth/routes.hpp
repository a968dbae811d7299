// /auth/v1: the auth API as the official client calls it, plus the Google sign-in stand-in.
#pragma once

#include "app.hpp"

namespace vemra::auth {

void register_routes(http::Router& router, Services& services);
// The Google stand-in's page and form (google.cpp).
void register_google_routes(http::Router& router, Services& services);

}  // namespace vemra::auth
