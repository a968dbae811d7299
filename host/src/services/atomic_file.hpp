#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vemra::services {

// Writes `bytes` to a temporary file beside `target`, syncs it and renames it over
// `target` (same folder, so the switch is atomic): readers see the old file or the
// new one, never half of one. Keeps an existing target's permission bits, else uses
// `new_mode`. Answers "" on success; on failure `target` is untouched.
std::string replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                    unsigned new_mode = 0644);

}  // namespace vemra::services
