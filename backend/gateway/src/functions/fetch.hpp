// Fetching a user-given address on the server: http and https only, every connection checked
// against the address it is actually about to reach (after name resolution, and again for
// every redirect), a time budget for the whole fetch, a cap on the bytes read, and at most a
// few redirects. Proxies from the environment are never used.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "functions/netguard.hpp"

namespace vemra::functions {

struct FetchOptions {
  std::chrono::milliseconds timeout{5000};
  std::size_t max_bytes = 2 * 1024 * 1024;
  int max_redirects = 3;
  const AllowList* allow = nullptr;  // test-only exceptions to the address rule
  std::string accept = "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5";
};

struct FetchResult {
  enum class Error { none, bad_url, blocked, too_many_redirects, timeout, network, status };
  Error error = Error::none;
  std::string detail;
  long status = 0;
  std::string final_url;
  std::string content_type;
  std::string body;
  bool truncated = false;  // the body reached max_bytes and the rest was not read

  bool ok() const { return error == Error::none; }
};

// True for an absolute http or https address with a host and no credentials.
bool fetchable_url(const std::string& url);

FetchResult fetch(const std::string& url, const FetchOptions& options);

}  // namespace vemra::functions
