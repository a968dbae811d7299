// Self-update: fetch the release manifest, compare versions, download the
// package, verify its minisign signature, and replace the executable in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "services/http.hpp"

namespace vemra::services {

struct UpdaterSettings {
  std::string endpoint;        // may hold {{current_version}}, {{target}}, {{arch}}, {{bundle_type}}
  std::string public_key;      // minisign public key as configured (empty: updates cannot be verified)
  std::string current_version;
  std::string target;          // operating system: "linux", "darwin", …
  std::string arch;            // "x86_64", "aarch64", …
  std::string bundle_type;     // what a package is on this platform
  std::filesystem::path install_path;  // the file a verified package replaces
};

struct Release {
  std::string version;
  std::string current_version;
  std::string date;  // pub_date, may be empty
  std::string body;  // notes, may be empty
  std::string url;
  std::string signature;
};

// Reads a manifest; nullopt when its version is not newer than the running one.
std::variant<std::optional<Release>, std::string> parse_release_manifest(std::string_view body,
                                                                         const UpdaterSettings& settings);

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  std::string endpoint_url() const;  // placeholders replaced
  // nullopt: no update (204 No Content, nothing newer, or no endpoint configured).
  std::variant<std::optional<Release>, std::string> check() const;
  // The bytes answered have passed the signature check against the configured key.
  std::variant<std::vector<std::uint8_t>, std::string> download(const Release& release,
                                                                const HttpProgress& progress = {}) const;
  // Replaces the installed file atomically; on any error it stays as it was. Answers "" on success.
  std::string install(std::span<const std::uint8_t> verified_package) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

}  // namespace vemra::services
