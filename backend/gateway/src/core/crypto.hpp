// Random values, encodings, hashes and password hashing used across the gateway.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::crypto {

// Must be called once before any other function here (initialises libsodium).
void init();

std::string random_bytes(std::size_t n);
// URL-safe random text carrying `bytes` bytes of entropy.
std::string random_token(std::size_t bytes = 32);
// `n` random decimal digits, uniformly distributed.
std::string random_digits(int n);
// Random text of `n` characters drawn from [0-9A-Za-z].
std::string random_alnum(std::size_t n);
std::string uuid_v4();
bool is_uuid(std::string_view s);

std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);
std::string hex(std::string_view data);

std::string sha256(std::string_view data);  // raw 32 bytes
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw 32 bytes
bool equal_constant_time(std::string_view a, std::string_view b);

// argon2id in the PHC string form ($argon2id$v=19$m=...,t=...,p=1$salt$hash).
std::string hash_password(std::string_view password);
bool verify_password(std::string_view phc, std::string_view password);

}  // namespace vemra::crypto
