// Verification of minisign signatures (Ed25519, plain or over a BLAKE2b-512
// pre-hash) as used to sign release packages.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vemra::services {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

// Accepts the key as configured for releases: base64 of the whole public key file
// (comment line and key line), the file's text itself, or just its key line.
std::variant<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// `signature` is the signature file (.minisig) as text or as base64 of that text.
// Answers "" when the signature and its trusted comment verify with `key`, else why not.
std::string minisign_verify(std::span<const std::uint8_t> data, std::string_view signature,
                            const MinisignPublicKey& key);

}  // namespace vemra::services
