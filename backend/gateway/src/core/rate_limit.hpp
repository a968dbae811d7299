// Request rates per key (a network address, an account, an inviting user): each key has a
// bucket of `burst` requests that refills one request every `refill`. Kept in memory: a
// restart forgets them, which only lets a few more requests through.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vemra {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(int burst, std::chrono::milliseconds refill, std::size_t max_keys = 100000);

  // Takes one request from key's bucket; false when it is empty.
  bool allow(std::string_view key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double refill(const Bucket& b, Clock::time_point now) const;

  const int burst_;
  const std::chrono::milliseconds refill_;
  const std::size_t max_keys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// True for loopback peers: the same machine, where the interface, tests and benchmarks run;
// limits per network address do not apply to them.
bool is_loopback_address(std::string_view address);

}  // namespace vemra
