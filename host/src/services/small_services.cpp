/*
 * Pure string and path helpers for the host services: they pick deep-link URLs out of arguments,
 * filter what may reach the system opener, and turn a page-suggested name into a download file
 * name and a free path. The file-name work is UTF-8 aware: utf8_length validates one character,
 * sanitize_download_name rebuilds the name from valid characters, and cut_utf8 shortens it on
 * character boundaries.
 */
#include "services/small_services.hpp"

#include <system_error>

namespace vemra::services {

namespace {

// Only s is lowercased, so prefix must already be lowercase to match.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Length of the UTF-8 sequence starting at s[i], 0 when malformed.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // Lead bytes 0xc0, 0xc1 and those above 0xf4 are refused, and each continuation byte must be
  // 10xxxxxx; for "é" (0xc3 0xa9) the answer is 2.
  std::size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 && c >= 0xc2 ? 2 : (c & 0xf0) == 0xe0 ? 3
                               : (c & 0xf8) == 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

// Cuts at most to `limit` bytes without splitting a character.
std::string cut_utf8(std::string_view s, std::size_t limit) {
  // Its input here is valid UTF-8 by construction, so each step advances by a whole character;
  // with limit 5, "abcdé" (6 bytes) stops after "abcd".
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t n = utf8_length(s, end);
    if (end + n > limit) break;
    end += n;
  }
  return std::string(s.substr(0, end));
}

}  // namespace

std::vector<std::string> deep_link_urls(std::span<const std::string> args, std::string_view scheme) {
  const std::string prefix = std::string(scheme) + ":";
  std::vector<std::string> urls;
  for (const auto& a : args)
    if (starts_with_nocase(a, prefix)) urls.push_back(a);
  return urls;
}

bool opener_url_allowed(std::string_view url) {
  for (std::string_view p : {"http://", "https://", "mailto:", "tel:"})
    if (starts_with_nocase(url, p) && url.size() > p.size()) return true;
  return false;
}

std::string sanitize_download_name(std::string_view suggested) {
  // Only the last path element counts, whichever separator the page used.
  if (auto cut = suggested.find_last_of("/\\"); cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::string clean;
  for (std::size_t i = 0; i < suggested.size();) {
    const std::size_t n = utf8_length(suggested, i);
    // A malformed byte becomes one '_' and the scan moves on by a single byte.
    if (n == 0) {
      clean.push_back('_');
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(suggested[i]);
    if (n == 1 && (c < 0x20 || c == 0x7f || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                   c == '|'))
      clean.push_back('_');
    else
      clean.append(suggested.substr(i, n));
    i += n;
  }
  while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(clean.begin());
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  if (clean.empty()) return "descarga";
  // Example: a 250-byte name ending in ".pdf" keeps ".pdf" and has its stem cut to at most 196
  // bytes; an extension counts only if it is at most 16 bytes, dot included.
  if (clean.size() > 200) {
    const auto dot = clean.rfind('.');
    const std::string ext = dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : std::string();
    clean = cut_utf8(clean.substr(0, clean.size() - ext.size()), 200 - ext.size()) + ext;
  }
  return clean;
}

std::filesystem::path unique_download_path(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::path candidate = dir / name;
  // symlink_status makes a dangling symbolic link count as taken, because the link itself exists.
  if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  const auto dot = name.rfind('.');
  // A name with no dot, or with only a leading dot, is all stem; "a.tar.gz" becomes "a.tar
  // (1).gz".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int i = 1;; ++i) {
    candidate = dir / (stem + " (" + std::to_string(i) + ")" + ext);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace vemra::services
