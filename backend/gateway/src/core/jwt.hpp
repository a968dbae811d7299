// HS256 JSON Web Tokens: the access tokens the auth service issues and every route checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vemra::jwt {

std::string sign(const nlohmann::json& claims, std::string_view secret);

enum class Status { ok, malformed, bad_algorithm, bad_signature, expired, not_yet_valid };

struct Verified {
  Status status = Status::malformed;
  nlohmann::json claims;
  bool ok() const { return status == Status::ok; }
};

// Checks the signature (HS256 only), `exp` and `nbf` against `now` (seconds since the epoch).
Verified verify(std::string_view token, std::string_view secret, std::int64_t now);

const char* describe(Status s);

}  // namespace vemra::jwt
