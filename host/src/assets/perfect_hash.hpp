// Minimal perfect hash shared by the asset generator (which searches the
// parameters) and the host (which only looks up). A lookup costs one hash of the
// key, two cheap integer mixes and one key comparison; it never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vemra::assets {

// FNV-1a over the bytes, seeded, with a final avalanche so that both halves of
// the result are usable (the bucket uses the high bits, the slot the low ones).
constexpr std::uint64_t phf_hash(std::uint64_t seed, std::string_view key) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Re-mixes an already computed hash with a bucket's displacement (no pass over the key).
constexpr std::uint64_t phf_remix(std::uint64_t h, std::uint32_t displacement) noexcept {
  std::uint64_t x = h ^ (static_cast<std::uint64_t>(displacement) * 0x9e3779b97f4a7c15ULL);
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 29;
  return x;
}

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
};

constexpr std::size_t phf_slot(std::uint64_t h, std::span<const std::uint32_t> displacements,
                               std::size_t n) noexcept {
  const std::size_t bucket = static_cast<std::size_t>(h >> 32) % displacements.size();
  return static_cast<std::size_t>(phf_remix(h, displacements[bucket]) % n);
}

// Searches a seed and per-bucket displacements mapping the n distinct keys onto
// 0..n-1 without collision. Fails only for duplicate keys (or an empty set).
std::optional<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace vemra::assets
