// What every edge function shares: POST with a JSON object body, the caller's Bearer token
// (a signed-in user), JSON answers, and errors as {"error": "<sentence>"} with a non-2xx status.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "db/tx.hpp"
#include "http/caller.hpp"
#include "http/router.hpp"

namespace vemra::functions {

// Thrown by a function to answer {error: message} with `status`.
struct Refusal : std::runtime_error {
  Refusal(int status, std::string message) : std::runtime_error(message), status(status) {}
  int status;
};

struct Call {
  http::Request& request;
  http::Caller caller;  // always a signed-in user
  nlohmann::json body;  // always an object
  Services& services;

  const std::string& user_id() const { return *caller.user_id; }
  db::Actor actor() const;
  // A text field of the body: trimmed, required unless `optional`, at most `max` bytes.
  std::optional<std::string> text(const char* key, std::size_t max, bool optional = false) const;
  // A UUID field (lower case), required unless `optional`; null counts as absent.
  std::optional<std::string> uuid(const char* key, bool optional = false) const;
};

using Handler = std::function<nlohmann::json(Call&)>;

// Registers POST /functions/v1/<name>.
void add_function(http::Router& router, Services& services, const std::string& name, Handler handler);

void register_storage_functions(http::Router& router, Services& services);
void register_member_functions(http::Router& router, Services& services);
void register_preview_functions(http::Router& router, Services& services);

}  // namespace vemra::functions
