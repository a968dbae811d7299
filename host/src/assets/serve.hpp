// Answers the web view's requests for the app's own scheme from the asset table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/asset_table.hpp"

namespace vemra::assets {

inline constexpr std::string_view kEntryPage = "/index.html";

struct ServedAsset {
  std::string path;  // the table key that answered (the entry page for unknown paths)
  std::string mime;
  std::vector<std::uint8_t> body;
};

// Empty path means the entry page; a path with no entry answers the entry page too,
// so the interface's own routes survive a reload. Percent escapes are decoded first.
// Errors only when the table itself is broken (no entry page, corrupt stream).
std::variant<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view request_path);

// Brotli stream decoder with 4096-byte work buffers; the output starts with the
// compressed length as its capacity.
std::variant<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

// MIME type from the extension, else from the first bytes.
std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> bytes);
std::string sniff_mime_type(std::span<const std::uint8_t> bytes);

// Every request decompresses into fresh buffers of up to a few MiB. Letting the
// allocator keep that much freed memory spares each request the page faults of
// getting it back from the system, which on virtual machines cost more than the
// decompression. Called once at start by the process that serves.
void keep_memory_for_serving();

// "%2F"-style escapes decoded; nullopt-like empty result with ok=false for malformed ones.
bool percent_decode(std::string_view in, std::string& out);

}  // namespace vemra::assets
