/*
 * Tests for jwt::sign and jwt::verify against one fixed secret and a fixed clock kNow, so expiry
 * checks never depend on the real time. forge assembles tokens from a raw header, claims and an
 * arbitrary signature, which reaches the algorithm check without going through sign.
 */
#include <gtest/gtest.h>

#include "core/crypto.hpp"
#include "core/jwt.hpp"

using namespace vemra;

namespace {
const std::string kSecret = "a-test-secret-that-is-long-enough";
constexpr std::int64_t kNow = 1'800'000'000;

// Header and claims are base64url-encoded, but the signature is appended exactly as given.
std::string forge(const std::string& header, const nlohmann::json& claims, const std::string& sig) {
  return crypto::base64url_encode(header) + "." + crypto::base64url_encode(claims.dump()) + "." +
         sig;
}
}  // namespace

TEST(Jwt, SignedTokensVerifyWithTheirClaims) {
  auto token = jwt::sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}}, kSecret);
  auto v = jwt::verify(token, kSecret, kNow);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.claims["sub"], "u1");
}

TEST(Jwt, RefusesTamperedExpiredAndForeignTokens) {
  auto good = jwt::sign({{"sub", "u1"}, {"exp", kNow + 60}}, kSecret);
  struct Case {
    std::string name, token;
    jwt::Status expected;
  };
  std::string tampered = good;
  // Flips the lowest bit of the second payload character, one character past the first dot.
  tampered[tampered.find('.') + 2] ^= 1;
  // exp equal to kNow already counts as expired; nbf after kNow is not_yet_valid; both "none" and
  // "HS512" are bad_algorithm; a string exp is malformed.
  std::vector<Case> cases = {
      {"other secret", jwt::sign({{"sub", "u1"}, {"exp", kNow + 60}}, "other"),
       jwt::Status::bad_signature},
      {"payload edited", tampered, jwt::Status::malformed},
      {"expired", jwt::sign({{"sub", "u1"}, {"exp", kNow}}, kSecret), jwt::Status::expired},
      {"not yet valid", jwt::sign({{"nbf", kNow + 100}}, kSecret), jwt::Status::not_yet_valid},
      {"alg none", forge(R"({"alg":"none"})", {{"sub", "u1"}}, ""), jwt::Status::bad_algorithm},
      {"alg HS512", forge(R"({"alg":"HS512"})", {{"sub", "u1"}}, "eHg"), jwt::Status::bad_algorithm},
      {"two parts", "abc.def", jwt::Status::malformed},
      {"four parts", good + ".x", jwt::Status::malformed},
      {"not base64", "!!.!!.!!", jwt::Status::malformed},
      {"exp not a number", jwt::sign({{"exp", "soon"}}, kSecret), jwt::Status::malformed},
  };
  for (const auto& c : cases) {
    auto v = jwt::verify(c.token, kSecret, kNow);
    // A flipped payload bit either breaks the JSON or the signature; both are refusals.
    if (c.name == "payload edited") {
      EXPECT_FALSE(v.ok()) << c.name;
      continue;
    }
    EXPECT_EQ(v.status, c.expected) << c.name;
    // Every refusal leaves claims null, so a caller can never read claims from a rejected token.
    EXPECT_TRUE(v.claims.is_null()) << c.name;
  }
}
