// The interface build held inside the executable: every file Brotli-compressed,
// found through a perfect hash generated together with the table (host/tools).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/perfect_hash.hpp"

namespace vemra::assets {

struct AssetEntry {
  std::string_view path;  // absolute, starting with "/"
  const char* data;       // Brotli stream
  std::size_t size;       // compressed length
};

struct AssetTable {
  std::uint64_t seed;
  std::span<const std::uint32_t> displacements;
  std::span<const AssetEntry> entries;  // in slot order
  // Space-separated CSP source expressions ('sha256-…') for the inline scripts of
  // the entry page, so the policy can stay strict without breaking them.
  std::string_view inline_script_hashes;

  const AssetEntry* find(std::string_view path) const noexcept {
    if (entries.empty()) return nullptr;
    const AssetEntry& e = entries[phf_slot(phf_hash(seed, path), displacements, entries.size())];
    return e.path == path ? &e : nullptr;
  }
};

// The table generated from the interface build (client/dist).
const AssetTable& embedded_assets() noexcept;

}  // namespace vemra::assets
