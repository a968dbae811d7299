// Plain HTTP(S) GET for the updater (libcurl): redirects followed, sizes bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vemra::services {

struct HttpResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// Called for every received chunk with its length and the announced total, if any.
using HttpProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

// Only http and https, also across redirects. Bodies above `max_bytes` are an error.
std::variant<HttpResponse, std::string> http_get(const std::string& url, const HttpProgress& progress = {},
                                                 std::uint64_t max_bytes = 1ull << 30);

}  // namespace vemra::services
