#include "core/rate_limit.hpp"

#include <algorithm>

namespace vemra {

RateLimiter::RateLimiter(int burst, std::chrono::milliseconds refill, std::size_t max_keys)
    : burst_(std::max(1, burst)), refill_(std::max(refill, std::chrono::milliseconds(1))),
      max_keys_(std::max<std::size_t>(1, max_keys)) {}

double RateLimiter::refill(const Bucket& b, Clock::time_point now) const {
  double gained = std::chrono::duration<double>(now - b.at) / refill_;
  return std::min<double>(burst_, b.tokens + std::max(0.0, gained));
}

bool RateLimiter::allow(std::string_view key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(std::string(key));
  if (it == buckets_.end()) {
    // Full buckets carry nothing worth keeping; drop them before growing past the bound.
    // If every key is still draining (a flood of distinct keys), the oldest state goes.
    if (buckets_.size() >= max_keys_) {
      std::erase_if(buckets_, [&](const auto& e) { return refill(e.second, now) >= burst_; });
      if (buckets_.size() >= max_keys_) buckets_.clear();
    }
    it = buckets_.emplace(std::string(key), Bucket{static_cast<double>(burst_), now}).first;
  }
  Bucket& b = it->second;
  b.tokens = refill(b, now);
  b.at = now;
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

bool is_loopback_address(std::string_view a) {
  return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

}  // namespace vemra
