// The one object store of the gateway, shared by the storage routes and the upload functions:
// where objects live, how upload addresses are signed, and the addresses clients use.
#pragma once

#include <string>
#include <string_view>

#include "core/config.hpp"
#include "storage/objects.hpp"

namespace vemra::storage {

struct StorageService {
  ObjectStore store;
  std::string signing_key;
  std::string upload_base;  // upload addresses: upload_base + key + "?" + signature
  std::string public_base;  // public addresses: public_base + "/" + key
  int upload_ttl_seconds = 600;

  StorageService(const Config& config);

  // A fresh single-use upload address for `key`, valid for upload_ttl_seconds.
  std::string upload_url(const std::string& key) const;
  std::string public_url(std::string_view key) const;
};

// Created on first use from the gateway's settings (storage-dir, storage-public-base).
StorageService& service(const Config& config);

}  // namespace vemra::storage
