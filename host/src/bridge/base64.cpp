/*
 * Decodes padded standard base64 using a reverse table built at compile time. Each full group of
 * four characters becomes three bytes, and a final padded group becomes one or two.
 */
#include "bridge/base64.hpp"

#include <array>

namespace vemra::bridge {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each alphabet character to its 6-bit value and every other byte, '=' included, to -1, so
// one sign test catches any bad character.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}
constexpr auto kReverse = make_reverse();

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  // Only trailing '=' counts as padding; an '=' anywhere else maps to -1 and fails. An empty text
  // decodes to an empty vector.
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  std::vector<std::uint8_t> out;
  // The output length is 3 bytes per group minus the padding: "QUI=" gives 4 / 4 * 3 - 1 = 2
  // bytes.
  out.resize(text.size() / 4 * 3 - pad);
  std::size_t o = 0;
  // A padded text leaves its last group to the branch below.
  const std::size_t full = pad ? text.size() - 4 : text.size();
  for (std::size_t i = 0; i < full; i += 4, o += 3) {
    const int a = kReverse[static_cast<unsigned char>(text[i])], b = kReverse[static_cast<unsigned char>(text[i + 1])],
              c = kReverse[static_cast<unsigned char>(text[i + 2])], d = kReverse[static_cast<unsigned char>(text[i + 3])];
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o] = static_cast<std::uint8_t>(v >> 16);
    out[o + 1] = static_cast<std::uint8_t>(v >> 8);
    out[o + 2] = static_cast<std::uint8_t>(v);
  }
  if (pad) {
    const std::size_t i = full;
    const int a = kReverse[static_cast<unsigned char>(text[i])], b = kReverse[static_cast<unsigned char>(text[i + 1])];
    const int c = pad == 1 ? kReverse[static_cast<unsigned char>(text[i + 2])] : 0;
    if ((a | b | c) < 0) return std::nullopt;
    // For "QQ==", a = b = 16, so v = 0x410000; its low 16 bits are zero, and the single byte is
    // 0x41.
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
    // Bits beyond the last byte must be zero, or two texts would decode alike.
    if ((pad == 2 && (v & 0xffff)) || (pad == 1 && (v & 0xff))) return std::nullopt;
    out[o] = static_cast<std::uint8_t>(v >> 16);
    if (pad == 1) out[o + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

}  // namespace vemra::bridge
