/*
 * Drives self-update in three steps that a caller runs in order. check builds the endpoint URL
 * from the settings, fetches it and hands the body to parse_release_manifest, which yields a
 * Release only when that version is newer. download fetches the release's package and returns it
 * only after minisign_verify accepts it against the configured key. install writes the verified
 * bytes over the installed file, and each step reports failure as a message string instead of
 * throwing.
 */
#include "services/updater.hpp"

#include <nlohmann/json.hpp>

#include "services/atomic_file.hpp"

#include "services/minisign.hpp"
#include "services/version.hpp"

namespace vemra::services {

namespace {

using json = nlohmann::json;

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

std::string string_field(const json& o, const char* name) {
  auto it = o.find(name);
  // A missing or non-string member reads as "", which later checks treat as absent.
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::variant<std::optional<Release>, std::string> parse_release_manifest(std::string_view body,
                                                                         const UpdaterSettings& settings) {
  // The third argument, false, turns off exceptions, so malformed JSON comes back as a discarded
  // value.
  const json manifest = json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return std::string("el manifiesto de la versión no es JSON válido");
  Release release;
  release.version = string_field(manifest, "version");
  const auto available = parse_version(release.version);
  if (!available) return "el manifiesto tiene una versión no válida: «" + release.version + "»";
  const auto running = parse_version(settings.current_version);
  if (!running) return "versión en ejecución no válida: " + settings.current_version;
  // An equal or older version is a successful answer with no release, not an error.
  if (compare_versions(*available, *running) <= 0) return std::optional<Release>();

  release.current_version = settings.current_version;
  release.date = string_field(manifest, "pub_date");
  release.body = string_field(manifest, "notes");
  const json* package = &manifest;
  // With a "platforms" object, the package comes from its entry named target-arch, for example
  // "linux-x86_64"; without one, url and signature are read from the top level.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && platforms->is_object()) {
    const std::string key = settings.target + "-" + settings.arch;
    auto it = platforms->find(key);
    if (it == platforms->end() || !it->is_object()) return "la versión " + release.version + " no incluye un paquete para " + key;
    package = &*it;
  }
  release.url = string_field(*package, "url");
  release.signature = string_field(*package, "signature");
  if (release.url.empty() || release.signature.empty())
    return "el manifiesto de la versión " + release.version + " no indica `url` y `signature`";
  return std::optional<Release>(std::move(release));
}

std::string Updater::endpoint_url() const {
  std::string url = settings_.endpoint;
  replace_all(url, "{{current_version}}", settings_.current_version);
  replace_all(url, "{{target}}", settings_.target);
  replace_all(url, "{{arch}}", settings_.arch);
  replace_all(url, "{{bundle_type}}", settings_.bundle_type);
  return url;
}

std::variant<std::optional<Release>, std::string> Updater::check() const {
  // A build without an update address never looks for updates.
  if (settings_.endpoint.empty()) return std::optional<Release>();
  // 4u << 20 is 4 MiB, passed to http_get with no progress callback.
  auto got = http_get(endpoint_url(), {}, 4u << 20);
  if (auto* err = std::get_if<std::string>(&got)) return *err;
  const auto& response = std::get<HttpResponse>(got);
  if (response.status == 204) return std::optional<Release>();
  if (response.status < 200 || response.status > 299)
    return "el servidor de actualizaciones respondió con el estado " + std::to_string(response.status);
  return parse_release_manifest(
      std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()), settings_);
}

std::variant<std::vector<std::uint8_t>, std::string> Updater::download(const Release& release,
                                                                       const HttpProgress& progress) const {
  if (settings_.public_key.empty()) return std::string("no hay clave pública de actualizaciones configurada");
  // The key is parsed before any download, so a misconfigured key fails without network traffic.
  auto key = parse_minisign_public_key(settings_.public_key);
  if (auto* err = std::get_if<std::string>(&key)) return "clave pública de actualizaciones: " + *err;
  auto got = http_get(release.url, progress);
  if (auto* err = std::get_if<std::string>(&got)) return *err;
  auto& response = std::get<HttpResponse>(got);
  if (response.status < 200 || response.status > 299)
    return "la descarga de la actualización respondió con el estado " + std::to_string(response.status);
  // Verification covers the whole body, and only bytes that pass it leave this method, moved out
  // of the response.
  if (std::string why = minisign_verify(response.body, release.signature, std::get<MinisignPublicKey>(key)); !why.empty())
    return "actualización rechazada: " + why;
  return std::move(response.body);
}

std::string Updater::install(std::span<const std::uint8_t> verified_package) const {
  if (settings_.install_path.empty()) return "no se conoce la ruta de la aplicación instalada";
  return replace_file_atomically(settings_.install_path, verified_package, 0755);
}

}  // namespace vemra::services
