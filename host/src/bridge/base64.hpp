// Standard base64 (RFC 4648, padded): the bridge's form for byte payloads, so a
// 5 MB image travels as ~6.7 MB of text instead of ~20 MB of numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// nullopt for characters outside the alphabet, bad padding or a bad length.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vemra::bridge
