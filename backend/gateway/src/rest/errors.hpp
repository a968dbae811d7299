// The REST interface's error answers: the protocol's JSON (code, message, details, hint) with
// the status PostgreSQL's error class maps to.
#pragma once

#include "db/pool.hpp"
#include "http/message.hpp"
#include "rest/parser.hpp"

namespace vemra::rest {

// `authenticated`: a refused row rule answers 403 to a signed-in caller and 401 otherwise.
int status_for(const std::string& sqlstate, bool authenticated);
http::Response error_response(const db::Error& e, bool authenticated);
http::Response error_response(const ApiError& e);

}  // namespace vemra::rest
