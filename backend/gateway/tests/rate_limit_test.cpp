#include <gtest/gtest.h>

#include "core/rate_limit.hpp"

using namespace vemra;
using namespace std::chrono_literals;

TEST(RateLimiter, BurstThenRefillPerKey) {
  RateLimiter limit(3, 1000ms);
  auto t = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.allow("a", t));
  EXPECT_FALSE(limit.allow("a", t));
  EXPECT_TRUE(limit.allow("b", t));  // keys do not share a bucket
  EXPECT_FALSE(limit.allow("a", t + 900ms));
  EXPECT_TRUE(limit.allow("a", t + 1900ms));  // one back after a second (refused tries cost nothing)
  EXPECT_FALSE(limit.allow("a", t + 1900ms));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.allow("a", t + 60s));  // never more than the burst
  EXPECT_FALSE(limit.allow("a", t + 60s));
}

TEST(RateLimiter, ManyKeysStayBounded) {
  RateLimiter limit(1, 1000ms, 4);
  auto t = RateLimiter::Clock::now();
  EXPECT_TRUE(limit.allow("a", t));
  // Distinct keys past the bound: the state is dropped rather than grown.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(limit.allow("k" + std::to_string(i), t));
  // Full buckets are dropped first: a key refilled long ago is simply fresh again.
  EXPECT_TRUE(limit.allow("a", t + 10s));
}

TEST(RateLimiter, LoopbackAddresses) {
  for (auto a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(is_loopback_address(a)) << a;
  for (auto a : {"10.0.0.1", "::ffff:10.0.0.1", "128.0.0.1", "", "::2"}) EXPECT_FALSE(is_loopback_address(a)) << a;
}
