// Local copies of uploads, confined to {Documents}/Vemra: every path the page
// sends is relative to that folder and may not leave it, not even through a
// symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vemra::services {

inline constexpr std::string_view kLocalFileScheme = "vemra-file";

class LocalFiles {
 public:
  explicit LocalFiles(std::filesystem::path documents)
      : documents_(std::move(documents)), root_(documents_ / "Vemra") {}

  const std::filesystem::path& documents() const { return documents_; }
  const std::filesystem::path& root() const { return root_; }

  // The real path for `relative`, or why it is refused: empty, absolute, "." or
  // ".." segments, empty segments, backslashes, NUL, or a symbolic link that leads
  // outside the root.
  std::variant<std::filesystem::path, std::string> resolve(std::string_view relative) const;

  std::string create_dir(std::string_view relative) const;  // with missing parents; "" on success
  std::string write_file(std::string_view relative, std::span<const std::uint8_t> bytes) const;  // replaces
  std::variant<bool, std::string> exists(std::string_view relative) const;
  std::variant<std::vector<std::uint8_t>, std::string> read_file(std::string_view relative) const;
  // Removes the copies of an upload: the files in the key's folder named like its last segment
  // with any single extension (or none). A missing folder removes nothing; "" on success.
  std::string remove_copies(std::string_view key) const;

  // The URL under which the web view shows the file (served by the host's
  // local-file scheme, which resolves it through this class again).
  static std::string url_for(std::string_view relative);

 private:
  std::filesystem::path documents_;
  std::filesystem::path root_;
};

}  // namespace vemra::services
