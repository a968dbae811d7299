/*
 * Decides whether a socket address is public unicast and whether a test allow-list opens it.
 * is_public_address reads the raw bytes of an IPv4 or IPv6 address and refuses fixed reserved
 * ranges, judging IPv4 addresses carried inside IPv6 by the IPv4 rules; other families are
 * refused. AllowList::parse turns a comma-separated list of numeric addresses, each with an
 * optional port, into entries, and allows matches a sockaddr against them by family, bytes and
 * port. Neither resolves names; both work on numeric addresses.
 */
#include "functions/netguard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vemra::functions {

namespace {

bool public_v4(const unsigned char* a) {
  auto in = [&](unsigned char b0, unsigned char b1, unsigned char b2, int bits) {
    std::uint32_t addr = (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) |
                         (std::uint32_t(a[2]) << 8) | a[3];
    std::uint32_t net = (std::uint32_t(b0) << 24) | (std::uint32_t(b1) << 16) | (std::uint32_t(b2) << 8);
    // A zero prefix length is handled apart because shifting a 32-bit value by 32 is undefined.
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (addr & mask) == (net & mask);
  };
  return !(in(0, 0, 0, 8) ||          // "this" network
           in(10, 0, 0, 8) ||         // private
           in(100, 64, 0, 10) ||      // shared address space (carrier NAT)
           in(127, 0, 0, 8) ||        // loopback
           in(169, 254, 0, 16) ||     // link-local (cloud metadata lives here)
           in(172, 16, 0, 12) ||      // private
           in(192, 0, 0, 24) ||       // protocol assignments
           in(192, 0, 2, 24) ||       // documentation
           in(192, 88, 99, 24) ||     // 6to4 relays
           in(192, 168, 0, 16) ||     // private
           in(198, 18, 0, 15) ||      // benchmarking
           in(198, 51, 100, 24) ||    // documentation
           in(203, 0, 113, 24) ||     // documentation
           in(224, 0, 0, 4) ||        // multicast
           in(240, 0, 0, 4));         // reserved, broadcast
}

bool public_v6(const unsigned char* a) {
  // Checks the leading bits byte by byte, with a partial mask in the last byte. For fe80::/10 the
  // first byte must be FE and the second's top two bits 10, so FE80 through FEBF match; for
  // fc00::/7 both FC and FD match.
  auto starts = [&](std::initializer_list<unsigned char> prefix, int bits) {
    int i = 0;
    for (unsigned char b : prefix) {
      int take = std::min(8, bits - i * 8);
      if (take <= 0) break;
      unsigned char mask = static_cast<unsigned char>(0xFF << (8 - take));
      if ((a[i] & mask) != (b & mask)) return false;
      ++i;
    }
    return true;
  };
  static const unsigned char zero[16] = {};
  // ::/96 holds the unspecified address, loopback and the old IPv4-compatible form.
  if (std::memcmp(a, zero, 12) == 0) return false;
  // IPv4-mapped (::ffff:0:0/96) and NAT64 (64:ff9b::/96): judge the IPv4 address inside.
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  static const unsigned char nat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(a, mapped, 12) == 0 || std::memcmp(a, nat64, 12) == 0) return public_v4(a + 12);
  // 6to4 (2002::/16) carries an IPv4 address in bits 16..47.
  if (a[0] == 0x20 && a[1] == 0x02) return public_v4(a + 2);
  // These ranges are tested only after the embedded-address cases have returned. For 2001::/23 the
  // third byte's top seven bits must be zero, so 2001:0000 through 2001:01ff match.
  return !(starts({0x01, 0x00}, 64) ||        // discard-only
           starts({0x20, 0x01, 0x00}, 23) ||  // protocol assignments (Teredo among them)
           starts({0x20, 0x01, 0x0D, 0xB8}, 32) ||  // documentation
           starts({0xFC}, 7) ||               // unique local
           starts({0xFE, 0x80}, 10) ||        // link-local
           starts({0xFE, 0xC0}, 10) ||        // site-local (deprecated)
           starts({0xFF}, 8));                // multicast
}

}  // namespace

bool is_public_address(const sockaddr* addr) {
  // A null pointer and any family other than AF_INET or AF_INET6 are refused.
  if (!addr) return false;
  if (addr->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return public_v4(reinterpret_cast<const unsigned char*>(&in->sin_addr));
  }
  if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return public_v6(in6->sin6_addr.s6_addr);
  }
  return false;
}

// Items are split on commas and stripped of spaces; empty items are skipped, so "" and "a,,b"
// parse. An IPv6 address with a port needs brackets; an unbracketed item with exactly one colon is
// read as IPv4 with a port, and one with more colons as IPv6 without a port, so "::1" stays whole.
AllowList AllowList::parse(std::string_view text) {
  AllowList list;
  std::size_t start = 0;
  // The <= lets the item after the last comma be read; start then passes the end and the loop
  // stops.
  while (start <= text.size()) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string item(text.substr(start, end - start));
    start = end + 1;
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item.empty()) continue;

    Entry e;
    std::string host = item;
    std::optional<std::string> port;
    if (item.front() == '[') {
      auto close = item.find(']');
      if (close == std::string::npos) throw std::invalid_argument("bad allow-list entry " + item);
      host = item.substr(1, close - 1);
      if (close + 1 < item.size()) {
        if (item[close + 1] != ':') throw std::invalid_argument("bad allow-list entry " + item);
        port = item.substr(close + 2);
      }
    } else if (auto colon = item.find(':'); colon != std::string::npos &&
                                            item.find(':', colon + 1) == std::string::npos) {
      host = item.substr(0, colon);
      port = item.substr(colon + 1);
    }
    // Only numeric addresses parse; a host name throws, so matching never depends on resolution.
    if (inet_pton(AF_INET, host.c_str(), e.bytes) == 1) {
      e.family = AF_INET;
    } else if (inet_pton(AF_INET6, host.c_str(), e.bytes) == 1) {
      e.family = AF_INET6;
    } else {
      throw std::invalid_argument("allow-list entries are addresses, not names: " + item);
    }
    if (port) {
      int p = 0;
      try {
        std::size_t used = 0;
        p = std::stoi(*port, &used);
        // Trailing characters, as in "80x", zero the port so that it is refused like an
        // out-of-range or non-numeric one.
        if (used != port->size()) p = 0;
      } catch (const std::exception&) {
      }
      if (p <= 0 || p > 65535) throw std::invalid_argument("bad port in allow-list entry " + item);
      e.port = static_cast<unsigned short>(p);
    }
    list.entries_.push_back(e);
  }
  return list;
}

// A match needs the same family, the same address bytes and, when the entry names a port, the same
// port; an entry without a port allows every port. An IPv4-mapped IPv6 address does not match an
// IPv4 entry, because the families differ.
bool AllowList::allows(const sockaddr* addr) const {
  if (!addr) return false;
  const unsigned char* bytes = nullptr;
  unsigned short port = 0;
  if (addr->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    bytes = reinterpret_cast<const unsigned char*>(&in->sin_addr);
    port = ntohs(in->sin_port);
  } else if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    bytes = in6->sin6_addr.s6_addr;
    port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  for (auto& e : entries_) {
    if (e.family != addr->sa_family) continue;
    if (std::memcmp(e.bytes, bytes, e.family == AF_INET ? 4 : 16) != 0) continue;
    if (e.port && *e.port != port) continue;
    return true;
  }
  return false;
}

}  // namespace vemra::functions
