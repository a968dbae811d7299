/*
 * Tests the crypto helpers: base64url round trips and refusals, HMAC-SHA256 against a fixed
 * vector, salted Argon2id password hashes, and the shape of random codes, strings and UUIDs. A
 * global googletest environment calls crypto::init() once, before any test runs.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/crypto.hpp"

using namespace vemra;

namespace {
// Registered during static initialisation through kInit, so googletest calls SetUp before the
// first test.
struct Init : ::testing::Environment {
  void SetUp() override { crypto::init(); }
};
const auto* const kInit = ::testing::AddGlobalTestEnvironment(new Init);
}  // namespace

TEST(Crypto, Base64UrlRoundTripsAndRejectsGarbage) {
  // Inputs are the empty string, one byte, a string with an embedded NUL (the length-4 constructor
  // keeps it) and 33 random bytes.
  for (std::string s : {std::string(""), std::string("a"), std::string("ab\0c", 4),
                        crypto::random_bytes(33)}) {
    auto back = crypto::base64url_decode(crypto::base64url_encode(s));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);
  }
  EXPECT_FALSE(crypto::base64url_decode("ab+/").has_value());  // standard alphabet, not URL
  // One character carries only six bits, too few for a whole byte, so decoding must fail.
  EXPECT_FALSE(crypto::base64url_decode("a").has_value());
}

TEST(Crypto, HmacMatchesTheStandardVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(crypto::hex(crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, PasswordHashesAreArgon2idAndSalted) {
  auto a = crypto::hash_password("secreto1");
  auto b = crypto::hash_password("secreto1");
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
  // Two hashes of the same password differ, which shows that each call uses a new salt.
  EXPECT_NE(a, b);
  EXPECT_TRUE(crypto::verify_password(a, "secreto1"));
  EXPECT_FALSE(crypto::verify_password(a, "secreto2"));
  EXPECT_FALSE(crypto::verify_password("", "secreto1"));
  EXPECT_FALSE(crypto::verify_password("not a hash", "secreto1"));
}

TEST(Crypto, RandomValuesHaveTheirShape) {
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    auto code = crypto::random_digits(6);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    codes.insert(code);
  }
  // Fifty six-digit codes hold at most 50 distinct values; more than 40 shows the codes are not
  // fixed or repeating.
  EXPECT_GT(codes.size(), 40u);
  auto id = crypto::uuid_v4();
  EXPECT_TRUE(crypto::is_uuid(id));
  // Index 14 is the version digit in the 8-4-4-4-12 text form.
  EXPECT_EQ(id[14], '4');
  EXPECT_FALSE(crypto::is_uuid("not-a-uuid"));
  EXPECT_EQ(crypto::random_alnum(31).size(), 31u);
}
