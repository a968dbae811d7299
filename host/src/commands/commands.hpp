// The host's two own commands. Pure logic with no GUI dependency: the host's
// dispatcher calls these, runs compress_to_webp on its task runtime, and turns
// the result into the bridge's JSON answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vemra::commands {

// Either the value, or the error text the interface receives as the call's failure.
// Neither function throws.
template <class T>
using Result = std::variant<T, std::string>;

// Decodes an image (format recognised from its content only), shrinks it so
// that no side exceeds max_dim, and encodes it as lossy WebP.
// `quality` is 0.0..1.0 (the bridge's `quality`, a 32-bit float); `max_dim` is
// the bridge's `maxDim`. Errors begin "Error al cargar imagen: " or
// "Error al inicializar codificador WebP: ". Thread-safe: calls share nothing.
Result<std::vector<std::uint8_t>> compress_to_webp(std::span<const std::uint8_t> bytes,
                                                   float quality, std::uint32_t max_dim);

// Size and user-available space of the volume holding "/", in bytes.
// The bridge answers it as the JSON list [total, free].
struct DiskSpace {
  std::uint64_t total;
  std::uint64_t free;
};

// Runs `df -k /` (found through PATH, no shell) and parses its output.
// Blocks until df ends.
Result<DiskSpace> get_disk_space();

// The parser behind get_disk_space, exposed for tests: `df -k` output as bytes.
// Fails only when the output is not valid UTF-8; missing or unreadable fields
// fall back to the defaults below.
Result<DiskSpace> parse_df_output(std::string_view output);

inline constexpr std::uint64_t kDefaultTotalBytes = 536870912000ULL;  // 500 GiB
inline constexpr std::uint64_t kDefaultFreeBytes = 268435456000ULL;   // 250 GiB

}  // namespace vemra::commands
