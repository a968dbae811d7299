/*
 * Builds the gateway's one StorageService from the configuration and hands out upload and public
 * addresses. The constructor settles the store folder, signing key and both address bases once.
 * upload_url then signs a new grant with that key on each call. service() keeps the first instance
 * for the whole process, so any Config passed on later calls is ignored.
 */
#include "storage/service.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

#include "core/crypto.hpp"
#include "http/caller.hpp"

namespace vemra::storage {

namespace {

// An empty setting counts as unset; for example, an empty storage_dir gives the "storage" folder
// beside the secrets folder.
std::string or_default(const std::string& value, std::string fallback) {
  return value.empty() ? std::move(fallback) : value;
}

std::string without_trailing_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

StorageService::StorageService(const Config& config)
    // Objects sit beside the secrets in the backend's data folder unless told otherwise.
    : store(or_default(config.storage_dir,
                       (std::filesystem::path(config.secrets_dir).parent_path() / "storage").string())),
      signing_key(load_or_create_signing_key(config.secrets_dir)),
      upload_base(config.public_url + "/storage/v1/upload/"),
      public_base(without_trailing_slash(
          or_default(config.storage_public_base, config.public_url + "/storage/v1/public"))) {}

std::string StorageService::upload_url(const std::string& key) const {
  UploadGrant g;
  g.key = key;
  g.expires = http::unix_now() + upload_ttl_seconds;
  // A random nonce in each grant makes every address for the same key distinct.
  g.nonce = crypto::random_token(18);
  return upload_base + key + "?" + sign_upload(g, signing_key);
}

std::string StorageService::public_url(std::string_view key) const {
  return public_base + "/" + std::string(key);
}

StorageService& service(const Config& config) {
  static std::once_flag once;
  static std::unique_ptr<StorageService> instance;
  std::call_once(once, [&] { instance = std::make_unique<StorageService>(config); });
  return *instance;
}

}  // namespace vemra::storage
