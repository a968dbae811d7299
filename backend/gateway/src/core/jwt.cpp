/*
 * Signs and checks compact HS256 JSON Web Tokens with a shared secret. sign and verify use the
 * same signing input: the first two dot-separated base64url parts exactly as written in the token.
 * verify returns a Verified whose status names the first check that failed, and its claims are
 * filled only when every check passes.
 */
#include "core/jwt.hpp"

#include "core/crypto.hpp"

namespace vemra::jwt {

std::string sign(const nlohmann::json& claims, std::string_view secret) {
  // The header never changes, so it is encoded once on first use.
  static const std::string header = crypto::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string input = header + "." + crypto::base64url_encode(claims.dump());
  return input + "." + crypto::base64url_encode(crypto::hmac_sha256(secret, input));
}

Verified verify(std::string_view token, std::string_view secret, std::int64_t now) {
  Verified v;
  auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return v;
  auto d2 = token.find('.', d1 + 1);
  // A token needs exactly two dots; anything else returns v untouched in its default state.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return v;

  auto header_raw = crypto::base64url_decode(token.substr(0, d1));
  auto payload_raw = crypto::base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  auto signature = crypto::base64url_decode(token.substr(d2 + 1));
  if (!header_raw || !payload_raw || !signature) return v;

  auto header = nlohmann::json::parse(*header_raw, nullptr, false);
  auto claims = nlohmann::json::parse(*payload_raw, nullptr, false);
  if (!header.is_object() || !claims.is_object()) return v;
  // Only HS256: a token naming another algorithm (or "none") is never trusted.
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || *alg != "HS256") {
    v.status = Status::bad_algorithm;
    return v;
  }
  // The signature is checked over the token's own header and payload text, not over a re-encoding
  // of the parsed JSON.
  auto expected = crypto::hmac_sha256(secret, token.substr(0, d2));
  if (!crypto::equal_constant_time(expected, *signature)) {
    v.status = Status::bad_signature;
    return v;
  }
  auto exp = claims.find("exp");
  if (exp != claims.end()) {
    if (!exp->is_number()) return v;
    // An exp equal to now already counts as expired. exp is optional, and nbf is checked only when
    // it is a number.
    if (exp->get<double>() <= static_cast<double>(now)) {
      v.status = Status::expired;
      return v;
    }
  }
  auto nbf = claims.find("nbf");
  if (nbf != claims.end() && nbf->is_number() && nbf->get<double>() > static_cast<double>(now)) {
    v.status = Status::not_yet_valid;
    return v;
  }
  v.status = Status::ok;
  v.claims = std::move(claims);
  return v;
}

const char* describe(Status s) {
  switch (s) {
    case Status::ok: return "valid";
    case Status::malformed: return "token is malformed";
    case Status::bad_algorithm: return "signing method is not HS256";
    case Status::bad_signature: return "signature is invalid";
    case Status::expired: return "token is expired";
    case Status::not_yet_valid: return "token is not valid yet";
  }
  return "invalid";
}

}  // namespace vemra::jwt
