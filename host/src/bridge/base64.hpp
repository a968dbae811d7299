// Standard base64 (RFC 4648, padded): a byte argument may also be given as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

// nullopt for characters outside the alphabet, bad padding or a bad length.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vemra::bridge
