/*
 * Searches the parameters of a minimal perfect hash. Keys go into buckets by the high bits of
 * their seeded hash. Then, largest bucket first, each bucket gets the first displacement whose
 * remixed slots are all free. A seed for which some bucket finds no displacement is dropped, and
 * the next seed is tried.
 */
#include "assets/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace vemra::assets {

std::optional<PerfectHash> build_perfect_hash(std::span<const std::string_view> keys) {
  const std::size_t n = keys.size();
  if (n == 0) return std::nullopt;
  // Distinct keys are a precondition, since two equal keys share every hash and could never get
  // two slots.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != n) return std::nullopt;

  // About four keys per bucket keeps the displacement table small while each
  // bucket still finds a free placement after a few tries.
  const std::size_t buckets = std::max<std::size_t>(1, (n + 3) / 4);
  // Seeds 1 to 999 are tried; nullopt after that. For n = 10 there are (10 + 3) / 4 = 3 buckets.
  for (std::uint64_t seed = 1; seed < 1000; ++seed) {
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = phf_hash(seed, keys[i]);
      members[static_cast<std::size_t>(hashes[i] >> 32) % buckets].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // Placing large buckets while most slots are still free keeps the displacement searches short.
    // stable_sort keeps the order, and so the result, the same for the same keys.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    PerfectHash result{seed, std::vector<std::uint32_t>(buckets, 0)};
    std::vector<bool> taken(n, false);
    bool ok = true;
    for (std::size_t b : order) {
      // Buckets are sorted by size, so the first empty one means every later one is empty too;
      // their displacements stay 0.
      if (members[b].empty()) break;
      bool placed = false;
      for (std::uint32_t d = 0; d < 100000 && !placed; ++d) {
        std::vector<std::size_t> slots;
        for (std::size_t k : members[b]) {
          const std::size_t s = static_cast<std::size_t>(phf_remix(hashes[k], d) % n);
          // A slot already taken, or one that two keys of this bucket hit under the same d,
          // rejects d at once.
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
          slots.push_back(s);
        }
        if (slots.size() == members[b].size()) {
          for (std::size_t s : slots) taken[s] = true;
          result.displacements[b] = d;
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (ok) return result;
  }
  return std::nullopt;
}

}  // namespace vemra::assets
