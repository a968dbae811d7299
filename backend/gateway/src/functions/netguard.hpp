// Which network addresses the server may fetch from on a user's behalf: public unicast only.
// Loopback, private, shared, link-local, multicast, reserved and documentation ranges are
// refused, also when they hide inside IPv6 (mapped, 6to4, NAT64). A test-only allow-list can
// open single addresses (optionally one port) so that tests can serve pages on loopback.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::functions {

bool is_public_address(const sockaddr* addr);

class AllowList {
 public:
  // Comma-separated entries: "127.0.0.2", "127.0.0.1:8080", "[::1]:8080". Throws
  // std::invalid_argument for an entry that is not an address.
  static AllowList parse(std::string_view text);
  bool allows(const sockaddr* addr) const;
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    int family = 0;
    unsigned char bytes[16] = {};
    std::optional<unsigned short> port;
  };
  std::vector<Entry> entries_;
};

}  // namespace vemra::functions
