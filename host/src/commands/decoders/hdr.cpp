// Radiance RGBE (.hdr): flat, old-style run-length and adaptive run-length
// scanlines, decoded to 32-bit float RGB in stored order.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {
namespace {

std::string line(Reader& r) {
  std::string s;
  // Returns the line without its newline; lines longer than about 4096 characters are rejected.
  for (std::uint8_t c; (c = r.u8()) != '\n';) {
    if (s.size() > 4096) throw DecodeError("Radiance header line is too long");
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// Reads a sign, the axis letter and a decimal number, skipping spaces. The sign is not used. For
// example, "-Y 480 +X 640" yields 480, then 640 on the second call, which starts where the first
// one stopped.
bool parse_dim(const std::string& s, std::size_t& pos, char axis, std::uint32_t& value) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos + 2 > s.size() || (s[pos] != '-' && s[pos] != '+') || s[pos + 1] != axis) return false;
  pos += 2;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  std::uint64_t v = 0;
  const std::size_t start = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && v <= 0xFFFFFFFFu) v = v * 10 + static_cast<unsigned>(s[pos++] - '0');
  if (pos == start || v > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

Image hdr(Bytes in, DecodeBudget& budget) {
  Reader r(in, "Radiance");
  line(r);  // the "#?RADIANCE" or "#?RGBE" signature line
  // Header lines run up to the first empty line. Only FORMAT lines are checked, and XYZE data is
  // decoded in the same way as RGBE.
  for (std::string s; !(s = line(r)).empty();) {
    if (s.starts_with("FORMAT=") && s != "FORMAT=32-bit_rle_rgbe" && s != "FORMAT=32-bit_rle_xyze") {
      throw DecodeError("unsupported Radiance format " + s.substr(7));
    }
  }
  // Rows first ("-Y h +X w" and its mirror images); pixels stay in stored order.
  const std::string res = line(r);
  std::size_t pos = 0;
  std::uint32_t height = 0, width = 0;
  if (!parse_dim(res, pos, 'Y', height) || !parse_dim(res, pos, 'X', width)) {
    throw DecodeError("unsupported Radiance resolution line");
  }

  Image img = allocate_image(budget, width, height, Layout::RGB32F);
  // The scratch scanline is charged to budget as well.
  budget.reserve(width, 4, 1);
  std::vector<std::uint8_t> scan(std::size_t{width} * 4);  // RGBE, one plane after another for RLE rows

  for (std::uint32_t y = 0; y < height; ++y) {
    // An adaptive row starts with 2, 2 and a width byte without bit 7 set, and is only recognised
    // for widths of 8 to 32767. Any other row is read as flat or old-style pixels.
    const bool adaptive = width >= 8 && width < 32768 && r.left() >= 4 && r.peek() == 2 && in[r.pos() + 1] == 2 &&
                          (in[r.pos() + 2] & 0x80) == 0;
    if (adaptive) {
      auto head = r.take(4);
      if ((std::uint32_t{head[2]} << 8 | head[3]) != width) throw DecodeError("Radiance scanline width mismatch");
      // The four components (R, G, B, E) are coded one after another. A count above 128 repeats
      // the next byte count - 128 times, and a smaller count is followed by that many literal
      // bytes; for example, 0x83 0x40 gives three bytes of 0x40.
      for (int c = 0; c < 4; ++c) {
        for (std::uint32_t x = 0; x < width;) {
          unsigned count = r.u8();
          const bool run = count > 128;
          if (run) count -= 128;
          if (count == 0 || count > width - x) throw DecodeError("Radiance run-length data is corrupt");
          if (run) {
            const std::uint8_t v = r.u8();
            for (unsigned i = 0; i < count; ++i, ++x) scan[std::size_t{x} * 4 + c] = v;
          } else {
            auto bytes = r.take(count);
            for (unsigned i = 0; i < count; ++i, ++x) scan[std::size_t{x} * 4 + c] = bytes[i];
          }
        }
      }
    } else {
      unsigned shift = 0;
      for (std::uint32_t x = 0; x < width;) {
        auto p = r.take(4);
        // The pixel (1, 1, 1, n) repeats the previous pixel n << shift times, and each further run
        // marker in a row shifts by 8 more. For example, (1, 1, 1, 2) then (1, 1, 1, 1) gives 2
        // repeats, then 256.
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {  // old-style run of the previous pixel
          if (x == 0) throw DecodeError("Radiance run-length data is corrupt");
          const std::uint64_t count = std::uint64_t{p[3]} << shift;
          if (count > width - x) throw DecodeError("Radiance run-length data is corrupt");
          for (std::uint64_t i = 0; i < count; ++i, ++x) std::memcpy(&scan[std::size_t{x} * 4], &scan[std::size_t{x - 1} * 4], 4);
          shift += 8;
          if (shift > 24) throw DecodeError("Radiance run-length data is corrupt");
        } else {
          std::memcpy(&scan[std::size_t{x} * 4], p.data(), 4);
          ++x;
          shift = 0;
        }
      }
    }
    float* out = reinterpret_cast<float*>(img.row(y));
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &scan[std::size_t{x} * 4];
      // The shared exponent e gives value = (mantissa + 0.5) * 2^(e - 136), and e = 0 means black.
      // For example, e = 129 with mantissa 127 gives 127.5 / 128, about 0.996.
      const float f = p[3] ? std::ldexp(1.0f, p[3] - (128 + 8)) : 0.0f;
      out[3 * x] = (p[0] + 0.5f) * f;
      out[3 * x + 1] = (p[1] + 0.5f) * f;
      out[3 * x + 2] = (p[2] + 0.5f) * f;
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
