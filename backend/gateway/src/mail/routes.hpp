// /mail: the outbox as HTML pages for people (/mail, /mail/<id>), its illustrations
// (/mail/assets/<file>), and a JSON API for tests (/mail/api/messages[?to=…]).
#pragma once

#include "app.hpp"

namespace vemra::mail {

void register_routes(http::Router& router, Services& services);

}  // namespace vemra::mail
