// The bridge's wire format, made so byte payloads travel as bytes (a 5 MB image
// stays 5 MB, with no text encoding and no extra copy on either side).
//
// A call: its JSON {"token", "cmd", "args", "blobs": [length, …]} in a request
// header, and its byte payloads back to back as the request body (a single
// payload is sent as it is).
//
// An answer: one binary envelope
//   u32 LE  length of the header      header: UTF-8 JSON {"ok", "value"} or {"ok", "error"}
//   u32 LE  number of blobs           each blob: u32 LE length, then its bytes
//
// Inside the JSON a byte payload is {"$bytes": index of its blob}.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

struct Envelope {
  std::string header;
  std::vector<std::vector<std::uint8_t>> blobs;
};

inline constexpr std::size_t kMaxBlobs = 64;

// The payloads of a call, cut from its body by the lengths its JSON gives; they
// point into `body`. nullopt when the lengths do not add up to the body exactly.
std::optional<std::vector<std::span<const std::uint8_t>>> split_blobs(std::span<const std::uint8_t> body,
                                                                    std::span<const std::uint64_t> lengths);

std::vector<std::uint8_t> encode_envelope(const Envelope& envelope);

}  // namespace vemra::bridge
