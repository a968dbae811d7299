// The bridge's wire format: one binary envelope per call and one per answer, so
// byte payloads travel as bytes (a 5 MB image stays 5 MB, with no text encoding
// on either side).
//
//   u32 LE  length of the header      header: UTF-8 JSON
//   u32 LE  number of blobs           each blob: u32 LE length, then its bytes
//
// Calls carry {"token", "cmd", "args"}; answers {"ok", "value"} or {"ok", "error"}.
// Inside the JSON a byte payload is {"$bytes": index of its blob}.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

// An envelope being built (answers).
struct Envelope {
  std::string header;
  std::vector<std::vector<std::uint8_t>> blobs;
};

// A received envelope, pointing into the body it was read from (no copies of
// the payloads); valid while that body lives.
struct EnvelopeView {
  std::string_view header;
  std::vector<std::span<const std::uint8_t>> blobs;
};

inline constexpr std::size_t kMaxBlobs = 64;

// nullopt when the lengths do not add up to the body exactly.
std::optional<EnvelopeView> decode_envelope(std::span<const std::uint8_t> body);
std::vector<std::uint8_t> encode_envelope(const Envelope& envelope);

}  // namespace vemra::bridge
