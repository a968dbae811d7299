#include "bridge/envelope.hpp"

namespace vemra::bridge {

namespace {

bool read_u32(std::span<const std::uint8_t> body, std::size_t& at, std::uint32_t& out) {
  if (body.size() - at < 4) return false;
  out = static_cast<std::uint32_t>(body[at]) | static_cast<std::uint32_t>(body[at + 1]) << 8 |
        static_cast<std::uint32_t>(body[at + 2]) << 16 | static_cast<std::uint32_t>(body[at + 3]) << 24;
  at += 4;
  return true;
}

void write_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::optional<EnvelopeView> decode_envelope(std::span<const std::uint8_t> body) {
  EnvelopeView e;
  std::size_t at = 0;
  std::uint32_t length = 0, count = 0;
  if (!read_u32(body, at, length) || body.size() - at < length) return std::nullopt;
  e.header = std::string_view(reinterpret_cast<const char*>(body.data() + at), length);
  at += length;
  if (!read_u32(body, at, count) || count > kMaxBlobs) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!read_u32(body, at, length) || body.size() - at < length) return std::nullopt;
    e.blobs.push_back(body.subspan(at, length));
    at += length;
  }
  if (at != body.size()) return std::nullopt;
  return e;
}

std::vector<std::uint8_t> encode_envelope(const Envelope& e) {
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
