/*
 * Splits a call's body into its byte payloads using the lengths the call announces, limits the
 * announced total, and serialises answers as the little-endian envelope that envelope.hpp
 * describes.
 */
#include "bridge/envelope.hpp"

namespace vemra::bridge {

namespace {

// Writes the low byte first: 0x01020304 becomes 04 03 02 01.
void write_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::optional<std::vector<std::span<const std::uint8_t>>> split_blobs(std::span<const std::uint8_t> body,
                                                                    std::span<const std::uint64_t> lengths) {
  if (lengths.size() > kMaxBlobs) return std::nullopt;
  std::vector<std::span<const std::uint8_t>> blobs;
  std::size_t at = 0;
  for (std::uint64_t length : lengths) {
    // Compares against the remaining bytes rather than adding, so a huge length cannot overflow
    // `at`. With a 10-byte body and lengths [4, 7], 7 exceeds the 6 bytes left and the split is
    // refused.
    if (length > body.size() - at) return std::nullopt;
    blobs.push_back(body.subspan(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
  // Trailing bytes are refused too: lengths [4, 5] on a 10-byte body fail.
  if (at != body.size()) return std::nullopt;
  return blobs;
}

std::optional<std::size_t> announced_body_size(std::span<const std::uint64_t> lengths) {
  if (lengths.size() > kMaxBlobs) return std::nullopt;
  std::uint64_t total = 0;
  for (std::uint64_t length : lengths) {
    // The subtraction form keeps the running sum from wrapping past kMaxBodyBytes.
    if (length > kMaxBodyBytes - total) return std::nullopt;
    total += length;
  }
  return static_cast<std::size_t>(total);
}

std::vector<std::uint8_t> encode_envelope(const Envelope& e) {
  // The 8 bytes are the two u32 counts, and each blob adds its own 4-byte length.
  std::size_t size = 8 + e.header.size();
  for (const auto& b : e.blobs) size += 4 + b.size();
  std::vector<std::uint8_t> out;
  out.reserve(size);
  write_u32(out, e.header.size());
  out.insert(out.end(), e.header.begin(), e.header.end());
  write_u32(out, e.blobs.size());
  for (const auto& b : e.blobs) {
    write_u32(out, b.size());
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

}  // namespace vemra::bridge
