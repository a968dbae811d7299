// Small pure helpers behind the host services: deep-link arguments, the URLs the
// opener accepts, and names of downloaded files.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::services {

// The arguments that are URLs of `scheme` (scheme compared without case).
std::vector<std::string> deep_link_urls(std::span<const std::string> args, std::string_view scheme);

// Only web, mail and telephone links may leave the app; local paths and other
// schemes never reach the system's opener.
bool opener_url_allowed(std::string_view url);

// A file name safe to create in the Downloads folder: no folders, no control
// characters, no leading dots, at most 200 bytes (keeping the extension);
// "descarga" when nothing usable is left.
std::string sanitize_download_name(std::string_view suggested);
// `dir/name`, or "name (1).ext", "name (2).ext", … when taken.
std::filesystem::path unique_download_path(const std::filesystem::path& dir, const std::string& name);

}  // namespace vemra::services
