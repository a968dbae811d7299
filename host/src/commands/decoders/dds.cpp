// DirectDraw Surface: the first surface (largest mip level, first face or
// slice) of BC1/BC2/BC3 (DXT1/3/5) and of uncompressed mask-described or
// DX10 8-bit RGBA formats. Block-compressed images decode to RGBA.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {
namespace {

// Packs the four characters little-endian, so the result equals the code field as u32le reads it.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Bits of the pixel-format flags field that dds tests.
constexpr std::uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;

enum class Kind { Bc1, Bc2, Bc3, Masked };

using Rgba = std::array<std::uint8_t, 4>;

// Widens each 5- or 6-bit field to 8 bits by repeating its high bits in the low ones. For example,
// red 31 becomes 248 | 7 = 255, and green 32 becomes 128 | 2 = 130.
Rgba from565(unsigned v) {
  const unsigned r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
          static_cast<std::uint8_t>(b << 3 | b >> 2), 255};
}

// Colour half of a BC1/2/3 block into 16 RGBA texels.
void colour_block(const std::uint8_t* b, bool bc1, Rgba out[16]) {
  // BC2 and BC3 always use four colours. BC1 uses four colours only when c0 > c1; otherwise it
  // uses three colours plus transparent black. Each texel has a 2-bit index, row-major, with texel
  // 0 in the lowest bits.
  const unsigned c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
  Rgba pal[4] = {from565(c0), from565(c1), {}, {}};
  if (!bc1 || c0 > c1) {
    for (int i = 0; i < 3; ++i) {
      // The two extra colours lie at one third and two thirds between the endpoints. For example,
      // 255 and 0 give (510 + 1) / 3 = 170 and (255 + 1) / 3 = 85.
      pal[2][i] = static_cast<std::uint8_t>((2 * pal[0][i] + pal[1][i] + 1) / 3);
      pal[3][i] = static_cast<std::uint8_t>((pal[0][i] + 2 * pal[1][i] + 1) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int i = 0; i < 3; ++i) pal[2][i] = static_cast<std::uint8_t>((pal[0][i] + pal[1][i]) / 2);
    pal[2][3] = 255;
    pal[3] = {0, 0, 0, 0};  // punch-through transparent
  }
  const std::uint32_t idx = std::uint32_t{b[4]} | std::uint32_t{b[5]} << 8 | std::uint32_t{b[6]} << 16 | std::uint32_t{b[7]} << 24;
  for (int i = 0; i < 16; ++i) out[i] = pal[idx >> (2 * i) & 3];
}

// Writes only the alpha of the 16 texels; colour comes from colour_block. When a0 > a1 there are
// six interpolated levels; otherwise four, plus 0 and 255. For example, a0 = 255 and a1 = 0 give
// pal[2] = (1530 + 3) / 7 = 219. The 48 index bits hold 3 bits per texel.
void bc3_alpha(const std::uint8_t* b, Rgba out[16]) {
  const unsigned a0 = b[0], a1 = b[1];
  unsigned pal[8] = {a0, a1};
  if (a0 > a1) {
    for (unsigned i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (unsigned i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    pal[6] = 0, pal[7] = 255;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= std::uint64_t{b[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = static_cast<std::uint8_t>(pal[bits >> (3 * i) & 7]);
}

// Scales a masked field to 0..255 with rounding. A zero mask leaves max at 0, so it is called only
// for non-zero masks.
struct MaskChannel {
  std::uint32_t mask, shift, max;
  explicit MaskChannel(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}
  std::uint8_t operator()(std::uint32_t px) const {
    return static_cast<std::uint8_t>((std::uint64_t{(px & mask) >> shift} * 255 + max / 2) / max);
  }
};

}  // namespace

Image dds(Bytes in, DecodeBudget& budget) {
  Reader r(in, "DDS");
  // The 4-byte magic is skipped, and the header that follows must declare 124 bytes.
  r.skip(4);
  if (r.u32le() != 124) throw DecodeError("DDS header size is wrong");
  r.skip(4);  // flags
  const std::uint32_t height = r.u32le();
  const std::uint32_t width = r.u32le();
  // The pixel format block starts 72 bytes into the header, at file offset 76.
  r.seek(4 + 72);
  if (r.u32le() != 32) throw DecodeError("DDS pixel format size is wrong");
  const std::uint32_t pf_flags = r.u32le();
  const std::uint32_t code = r.u32le();
  const std::uint32_t bits = r.u32le();
  std::array<std::uint32_t, 4> masks;
  for (auto& m : masks) m = r.u32le();
  // Offset 128 is the end of the magic and header: the pixel data starts here, or the DX10 header
  // does.
  r.seek(128);

  Kind kind = Kind::Masked;
  unsigned bytes_pp = 0;
  bool luminance = false;
  if (pf_flags & kFourCC) {
    if (code == fourcc("DXT1")) {
      kind = Kind::Bc1;
    } else if (code == fourcc("DXT3")) {
      kind = Kind::Bc2;
    } else if (code == fourcc("DXT5")) {
      kind = Kind::Bc3;
    } else if (code == fourcc("DX10")) {
      // The DX10 header adds 20 bytes: the DXGI format and 16 bytes this code skips. The masked
      // cases fix 4 bytes per pixel, with the byte order given by their masks.
      const std::uint32_t dxgi = r.u32le();
      r.skip(16);
      switch (dxgi) {
        case 71: case 72: kind = Kind::Bc1; break;
        case 74: case 75: kind = Kind::Bc2; break;
        case 77: case 78: kind = Kind::Bc3; break;
        case 28: case 29: masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000}; bytes_pp = 4; break;
        case 87: case 91: masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; bytes_pp = 4; break;
        case 88: case 93: masks = {0xFF0000, 0xFF00, 0xFF, 0}; bytes_pp = 4; break;
        default: throw DecodeError("unsupported DDS DXGI format " + std::to_string(dxgi));
      }
    } else {
      throw DecodeError("unsupported DDS compression");
    }
  } else if (pf_flags & (kRgb | kLuminance)) {
    // Without the RGB flag the data is luminance, which keeps only the first mask. Without the
    // alpha-pixels flag the alpha mask is dropped.
    luminance = !(pf_flags & kRgb);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) throw DecodeError("unsupported DDS bit count");
    if (!(pf_flags & kAlphaPixels)) masks[3] = 0;
    if (luminance) masks[1] = masks[2] = 0;
    if (masks[0] == 0 && (luminance || (masks[1] == 0 && masks[2] == 0))) throw DecodeError("DDS colour masks are empty");
    // bits is 8, 16, 24 or 32 here, so bytes_pp is 1 to 4.
    bytes_pp = bits / 8;
  } else {
    throw DecodeError("unsupported DDS pixel format");
  }

  if (kind != Kind::Masked) {
    Image img = allocate_image(budget, width, height, Layout::RGBA8);
    // BC1 blocks are 8 bytes. BC2 and BC3 blocks are 16 bytes: 8 bytes of alpha, then 8 of colour.
    const std::size_t block_bytes = kind == Kind::Bc1 ? 8 : 16;
    // The block counts round up; for example, width 5 needs 2 blocks. One whole row of blocks is
    // taken per iteration.
    const std::uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (std::uint32_t by = 0; by < bh; ++by) {
      auto row = r.take(std::size_t{bw} * block_bytes);
      for (std::uint32_t bx = 0; bx < bw; ++bx) {
        const std::uint8_t* b = row.data() + bx * block_bytes;
        Rgba texels[16];
        colour_block(kind == Kind::Bc1 ? b : b + 8, kind == Kind::Bc1, texels);
        if (kind == Kind::Bc2) {
          // BC2 stores 4-bit alpha, low nibble first; multiplying by 17 maps 15 to 255.
          for (int i = 0; i < 16; ++i) texels[i][3] = static_cast<std::uint8_t>((b[i / 2] >> (4 * (i % 2)) & 15) * 17);
        } else if (kind == Kind::Bc3) {
          bc3_alpha(b, texels);
        }
        // Texels of edge blocks that fall outside the image are dropped.
        for (std::uint32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
          for (std::uint32_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
            std::memcpy(img.row(by * 4 + ty) + std::size_t{bx * 4 + tx} * 4, texels[ty * 4 + tx].data(), 4);
          }
        }
      }
    }
    return img;
  }

  // Only a surviving alpha mask adds an alpha channel; luminance data gives grey layouts.
  const bool alpha = masks[3] != 0;
  const Layout layout = luminance ? (alpha ? Layout::GreyA8 : Layout::Grey8) : (alpha ? Layout::RGBA8 : Layout::RGB8);
  Image img = allocate_image(budget, width, height, layout);
  const unsigned n = channels(layout);
  const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha_ch(masks[3]);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Uncompressed rows are read as exactly width * bytes_pp bytes, with no padding.
    auto row = r.take(std::size_t{width} * bytes_pp);
    std::uint8_t* out = img.row(y);
    for (std::uint32_t x = 0; x < width; ++x, out += n) {
      std::uint32_t v = 0;
      // Pixels are little-endian, so a 3-byte pixel fills the low 24 bits of v.
      for (unsigned i = 0; i < bytes_pp; ++i) v |= std::uint32_t{row[std::size_t{x} * bytes_pp + i]} << (8 * i);
      unsigned c = 0;
      out[c++] = masks[0] ? red(v) : 0;
      if (!luminance) {
        out[c++] = masks[1] ? green(v) : 0;
        out[c++] = masks[2] ? blue(v) : 0;
      }
      if (alpha) out[c] = alpha_ch(v);
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
