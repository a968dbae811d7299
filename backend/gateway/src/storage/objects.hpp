// Object storage on disk: signed upload addresses and the objects themselves, kept under the
// backend's data folder. Keys are checked segment by segment and every path is confirmed to lie
// inside the store, so no key can name a file elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace vemra::storage {

// Largest object an upload address accepts.
inline constexpr std::uint64_t kMaxObjectBytes = 100ull * 1024 * 1024;

// A key is 1 to 16 segments joined by "/", each of letters, digits, ".", "_" and "-", not
// starting with a dot (so never "." or ".."), 1024 characters at most in all.
bool valid_key(std::string_view key);

// What one signed upload address allows: one PUT of at most `max_bytes` to `key`, until
// `expires` (seconds since the epoch). `nonce` makes every address distinct and single-use.
struct UploadGrant {
  std::string key;
  std::int64_t expires = 0;
  std::uint64_t max_bytes = kMaxObjectBytes;
  std::string nonce;
};

// The query string of a signed upload address (expires, max, nonce, signature).
std::string sign_upload(const UploadGrant& grant, std::string_view secret);

enum class GrantCheck { ok, malformed, bad_signature, expired };
GrantCheck check_upload(std::string_view key, const http::QueryParams& params,
                        std::string_view secret, std::int64_t now, UploadGrant* grant);

// A content type as declared by the uploader, kept only when it is a plain type/subtype with
// parameters; anything else (line breaks, quotes, nonsense) becomes application/octet-stream.
std::string clean_content_type(std::string_view declared);
// How a public object of a stored type is sent. Every object goes with a sandboxing security
// policy (documents opened from here run nothing with this origin's rights); types known to be
// inert — pictures, sound, video, fonts, PDF, plain text — keep their type so that tags embed
// them, and anything else (HTML, XML feeds, multipart streams…) is sent as bytes to download.
struct PublicServing {
  std::string content_type;
  bool attachment = false;
};
PublicServing public_serving(std::string_view stored_type);
// A key of a user's "backups" folder ({owner}/backups/...): never served publicly.
bool is_backup_key(std::string_view key);
inline constexpr const char* kObjectPolicy = "sandbox; default-src 'none'";

class ObjectStore {
 public:
  // Creates the store's folders under `root` when missing.
  explicit ObjectStore(std::filesystem::path root);

  enum class PutResult { stored, exists, reused, too_large, failed };
  // Stores `body` under the grant's key, once: a second upload with the same grant, or any
  // upload to a key that already holds an object, is refused.
  PutResult put(const UploadGrant& grant, std::string_view content_type, std::string_view body);
  // The same for a body already written to `file` (`size` bytes) in incoming_dir(): the file
  // becomes the object (linked into place, never copied); the caller removes its own name.
  PutResult put_file(const UploadGrant& grant, std::string_view content_type,
                     const std::filesystem::path& file, std::uint64_t size);
  // Where request bodies for uploads are written as they arrive.
  std::filesystem::path incoming_dir() const { return root_ / "incoming"; }

  struct Object {
    std::string content_type;
    std::uint64_t size = 0;
    std::string body;
  };
  std::optional<Object> get(std::string_view key) const;
  // An object opened for sending: its type and the open file, read while it is sent.
  struct OpenObject {
    std::string content_type;
    std::shared_ptr<const http::BodyFile> file;
  };
  std::optional<OpenObject> open(std::string_view key) const;
  bool exists(std::string_view key) const;
  // True when an object was removed.
  bool remove(std::string_view key);
  // Removes every object under a top-level folder (a workspace's id), with its descriptions;
  // the number of entries removed. A name that is not one key segment removes nothing.
  std::uintmax_t remove_folder(std::string_view folder);

  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> data_path(std::string_view key) const;
  std::optional<std::filesystem::path> meta_path(std::string_view key) const;
  std::optional<std::string> stored_type(std::string_view key) const;
  void forget_expired_claims(std::int64_t now);
  // put() and put_file(): `write_part` writes the bytes to the given path, or `ready` already
  // holds them.
  PutResult store(const UploadGrant& grant, std::string_view content_type, std::uint64_t size,
                  const std::function<bool(const std::filesystem::path&)>& write_part,
                  const std::filesystem::path* ready);

  std::filesystem::path root_;
  std::mutex sweep_mutex_;
  std::int64_t last_sweep_ = 0;
};

// The signing key for upload addresses: generated on first use into `secrets_dir` (mode 600)
// and read from there afterwards.
std::string load_or_create_signing_key(const std::string& secrets_dir);

}  // namespace vemra::storage
