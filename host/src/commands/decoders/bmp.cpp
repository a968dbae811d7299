// BMP files and the ICO container (whose images are headerless BMPs with an
// AND mask, or embedded PNGs). Our own reader: every offset is checked.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {
namespace {

// Values of the DIB header's compression field that this reader recognises; any other value is
// rejected in read_dib.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// Turns one bit field of a packed pixel into 0..255. shift is the mask's trailing zero count and
// max is the field's largest value. For example, mask 0x7C00 gives shift 10 and max 31. Callers
// test the mask before calling, because a zero mask leaves max at 0.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (m) {
      shift = static_cast<unsigned>(std::countr_zero(m));
      max = m >> shift;
    }
  }
  // Adding max/2 before dividing rounds to the nearest value: a field value of 16 under max 31
  // gives (4080 + 15) / 31 = 132. The 64-bit product keeps v * 255 from overflowing when the field
  // is 32 bits wide.
  std::uint8_t operator()(std::uint32_t px) const {
    const std::uint64_t v = (px & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Header facts shared by read_pixels, read_rle and Writer. height is always positive here: the
// sign is moved into top_down, and an ICO's height is already halved. masks only matters at 16 and
// 32 bits, palette only at 8 bits or fewer.
struct Dib {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // rows of the colour bitmap (an ICO's halved height)
  bool top_down = false;
  unsigned bpp = 0;
  std::uint32_t compression = kRgb;
  std::array<std::uint32_t, 4> masks{};  // R, G, B, A
  std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
};

// Parses the DIB header, masks and colour table starting at r's position.
// `palette_end` bounds the colour table (the pixel offset in a BMP file).
Dib read_dib(Reader& r, bool in_ico, std::size_t palette_end) {
  // Later seeks are made relative to start, so fields the code does not read in the larger headers
  // are simply stepped over.
  const std::size_t start = r.pos();
  const std::uint32_t size = r.u32le();
  Dib d;
  std::int64_t height = 0;
  bool os2 = false;
  std::uint32_t clr_used = 0;
  // The 12-byte core header stores width and height as unsigned 16-bit values, so it can never
  // mark a top-down image; the two skipped bytes are the plane count.
  if (size == 12) {
    d.width = r.u16le();
    height = r.u16le();
    r.skip(2);
    d.bpp = r.u16le();
  } else if (size == 16 || size == 64 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124) {
    os2 = size == 16 || size == 64;
    const std::int32_t w = r.i32le();
    height = r.i32le();
    r.skip(2);
    d.bpp = r.u16le();
    if (size > 16) d.compression = r.u32le();
    // Every size accepted here except 16 is at least 36, so clr_used is read at header offset 32
    // for all of them.
    if (size >= 36) {
      r.seek(start + 32);
      clr_used = r.u32le();
    }
    if (w <= 0) throw DecodeError("BMP width is not positive");
    d.width = static_cast<std::uint32_t>(w);
    if (os2 && d.compression >= 3) throw DecodeError("unsupported OS/2 BMP compression");
    // Headers of 52 bytes hold R, G and B masks at offset 40, and headers of 56 bytes or more also
    // hold A. They are read whatever the compression, and BI_RGB at 16 or 32 bits replaces them
    // further down.
    if (size >= 52) {
      r.seek(start + 40);
      for (int i = 0; i < (size >= 56 ? 4 : 3); ++i) d.masks[static_cast<std::size_t>(i)] = r.u32le();
    }
  } else {
    throw DecodeError("unsupported BMP header size " + std::to_string(size));
  }
  // Seeking to the end of the header puts r at the optional masks or the colour table, however
  // much of the header was read.
  r.seek(start + size);
  // A 40-byte header has no room for masks, so bit-field images store them as three or four dwords
  // right after it.
  if (size == 40 && (d.compression == kBitfields || d.compression == kAlphaBitfields)) {
    for (int i = 0; i < (d.compression == kAlphaBitfields ? 4 : 3); ++i) d.masks[static_cast<std::size_t>(i)] = r.u32le();
  }

  // height is 64-bit, so negating the most negative 32-bit height cannot overflow.
  if (height < 0) {
    if (in_ico) throw DecodeError("ICO image has a negative height");
    d.top_down = true;
    height = -height;
  }
  // For example, a 32x32 icon records height 64; halving gives 32 colour rows, and the AND mask
  // follows them. A recorded height of 1 halves to 0 and is rejected on the next line.
  if (in_ico) height /= 2;  // the colour bitmap and the AND mask share the height
  if (d.width == 0 || height == 0) throw DecodeError("image has no pixels");
  d.height = static_cast<std::uint32_t>(height);

  switch (d.compression) {
    case kRgb:
      if (d.bpp != 1 && d.bpp != 2 && d.bpp != 4 && d.bpp != 8 && d.bpp != 16 && d.bpp != 24 && d.bpp != 32) {
        throw DecodeError("unsupported BMP bit depth " + std::to_string(d.bpp));
      }
      // BI_RGB fixes the layout at 5-5-5 for 16 bits and at 8-8-8 with an unused top byte for 32
      // bits. The alpha mask is zeroed, so bmp never gives these images alpha.
      if (d.bpp == 16) d.masks = {0x7C00, 0x03E0, 0x001F, 0};
      if (d.bpp == 32) d.masks = {0xFF0000, 0xFF00, 0xFF, 0};
      break;
    case kRle8:
    case kRle4:
      // RLE8 needs 8 bits per pixel and RLE4 needs 4. Run-length data is accepted only bottom-up.
      if (d.bpp != (d.compression == kRle8 ? 8u : 4u)) throw DecodeError("BMP run-length bit depth mismatch");
      if (d.top_down) throw DecodeError("top-down BMP cannot be run-length encoded");
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (d.bpp != 16 && d.bpp != 32) throw DecodeError("BMP bit fields need 16 or 32 bits per pixel");
      break;
    default: throw DecodeError("unsupported BMP compression " + std::to_string(d.compression));
  }

  // The colour table has 2^bpp entries unless clr_used asks for fewer, and it is then clipped to
  // what fits before palette_end. For example, at 8 bpp with clr_used 0 and 400 bytes of 4-byte
  // entries, 100 colours are kept. A clr_used larger than 2^bpp is ignored.
  if (d.bpp <= 8) {
    // Core headers store BGR triples; the other headers store BGR plus one unused byte.
    const std::uint32_t entry = size == 12 ? 3 : 4;
    std::uint32_t count = 1u << d.bpp;
    if (clr_used != 0 && clr_used < count) count = clr_used;
    // Some writers declare more colours than they store; keep what is there.
    const std::size_t room = palette_end > r.pos() ? (palette_end - r.pos()) / entry : 0;
    count = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
    if (count == 0) throw DecodeError("BMP colour table is missing");
    d.palette.resize(count);
    for (auto& c : d.palette) {
      auto b = r.take(entry);
      // Entries are stored as BGR and kept as RGB.
      c = {b[2], b[1], b[0]};
    }
  }
  return d;
}

// Maps a pixel's file row to an image row. A bottom-up file's row 0 lands on image row height-1,
// so the image always comes out top row first. n is the image's channel count.
struct Writer {
  Image& img;
  const Dib& d;
  unsigned n;  // 3 or 4
  std::uint8_t* px(std::uint32_t x, std::uint32_t file_row) {
    const std::uint32_t y = d.top_down ? file_row : d.height - 1 - file_row;
    return img.row(y) + std::size_t{n} * x;
  }
  // A palette index at or past the table's end writes no colour, but the pixel is still made
  // opaque.
  void index(std::uint32_t x, std::uint32_t file_row, unsigned i) {
    std::uint8_t* p = px(x, file_row);
    if (i < d.palette.size()) std::copy_n(d.palette[i].data(), 3, p);
    if (n == 4) p[3] = 255;
  }
};

// Reads RLE8/RLE4 as byte pairs. A non-zero count repeats value; in RLE4 it alternates value's
// high and low nibbles, high first. A zero count is an escape: 0 ends the line, 1 ends the bitmap,
// 2 is a delta of (dx, dy), and 3 or more starts an absolute run of that many pixels. Pixels that
// no code reaches keep what allocate_image gave them.
void read_rle(Reader& r, const Dib& d, Writer& w) {
  const bool four = d.compression == kRle4;
  // The position is 64-bit, so large deltas cannot wrap around; put drops any pixel outside the
  // image instead of writing it.
  std::uint64_t x = 0, y = 0;
  auto put = [&](unsigned i) {
    if (x < d.width && y < d.height) w.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), i);
    ++x;
  };
  while (y < d.height) {
    const unsigned count = r.u8();
    const unsigned value = r.u8();
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      x += r.u8();
      y += r.u8();
    } else {
      // In RLE4 an absolute run of value pixels takes (value + 1) / 2 bytes; for example, 5 pixels
      // take 3 bytes.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      auto data = r.take(bytes);
      for (unsigned i = 0; i < value; ++i) put(four ? (i % 2 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i]);
      // Absolute runs are padded to an even byte count, so the 3 bytes of that example are
      // followed by one skipped byte.
      if (bytes % 2) r.skip(1);
    }
  }
}

// Decodes the colour bitmap at r's position into `img` (RGB8 or RGBA8).
// `x_is_alpha`: the fourth byte of 32-bit BI_RGB pixels is alpha (icons).
void read_pixels(Reader& r, const Dib& d, Image& img, bool x_is_alpha) {
  // The image layout sets n: 3 for RGB8 and 4 for RGBA8.
  Writer w{img, d, channels(img.layout)};
  if (d.compression == kRle8 || d.compression == kRle4) return read_rle(r, d, w);

  // Each row is padded to a multiple of 4 bytes. For example, width 3 at 24 bpp gives (72 + 31) /
  // 32 * 4 = 12 bytes: 9 of pixels and 3 of padding.
  const std::size_t stride = (std::size_t{d.width} * d.bpp + 31) / 32 * 4;
  const Channel red(d.masks[0]), green(d.masks[1]), blue(d.masks[2]), alpha(d.masks[3]);
  for (std::uint32_t fy = 0; fy < d.height; ++fy) {
    auto row = r.take(stride);
    for (std::uint32_t x = 0; x < d.width; ++x) {
      if (d.bpp <= 8) {
        // Packed indices are read from the most significant bit down. For example, at 4 bpp, x = 3
        // is bit 12: byte 1, shifted by 8 - 4 - 4 = 0, which is the low nibble.
        const std::size_t bit = std::size_t{x} * d.bpp;
        const unsigned i = (row[bit / 8] >> (8 - d.bpp - bit % 8)) & ((1u << d.bpp) - 1);
        w.index(x, fy, i);
        continue;
      }
      std::uint8_t* p = w.px(x, fy);
      if (d.bpp == 24) {
        p[0] = row[3 * x + 2], p[1] = row[3 * x + 1], p[2] = row[3 * x];
        if (w.n == 4) p[3] = 255;
        continue;
      }
      // 16- and 32-bit pixels are little-endian.
      const std::uint32_t v = d.bpp == 16 ? std::uint32_t{row[2 * x]} | std::uint32_t{row[2 * x + 1]} << 8
                                          : std::uint32_t{row[4 * x]} | std::uint32_t{row[4 * x + 1]} << 8 |
                                                std::uint32_t{row[4 * x + 2]} << 16 | std::uint32_t{row[4 * x + 3]} << 24;
      p[0] = d.masks[0] ? red(v) : 0;
      p[1] = d.masks[1] ? green(v) : 0;
      p[2] = d.masks[2] ? blue(v) : 0;
      // With x_is_alpha the top byte is the alpha value as it stands. Otherwise a non-zero alpha
      // mask is scaled like the colour fields, and without one the pixel is opaque.
      if (w.n == 4) p[3] = x_is_alpha ? static_cast<std::uint8_t>(v >> 24) : d.masks[3] ? alpha(v) : 255;
    }
  }
}

}  // namespace

Image bmp(Bytes in, DecodeBudget& budget) {
  // The first 10 bytes (signature, file size and reserved words) are skipped to reach the pixel
  // data offset at byte 10.
  Reader r(in, "BMP");
  r.skip(10);
  const std::uint32_t offset = r.u32le();
  // The pixel offset also bounds the colour table, so palette entries never run into the pixel
  // data.
  Dib d = read_dib(r, false, offset);
  // This check runs after the header is parsed, so an offset that points into the header or colour
  // table is refused.
  if (offset < r.pos() || offset > in.size()) throw DecodeError("BMP pixel data offset is invalid");
  // Only bit-field images with a non-zero alpha mask get an alpha channel. BI_RGB has already had
  // its alpha mask zeroed.
  const bool alpha = d.masks[3] != 0 && (d.compression == kBitfields || d.compression == kAlphaBitfields);
  Image img = allocate_image(budget, d.width, d.height, alpha ? Layout::RGBA8 : Layout::RGB8);
  r.seek(offset);
  read_pixels(r, d, img, false);
  return img;
}

Image ico(Bytes in, DecodeBudget& budget) {
  Reader r(in, "ICO");
  // The reserved word and the type word are skipped; the image count follows.
  r.skip(4);
  const unsigned count = r.u16le();
  if (count == 0) throw DecodeError("ICO holds no image");
  // The largest image, then the deepest.
  std::uint32_t best_offset = 0, best_size = 0;
  std::uint64_t best_area = 0;
  unsigned best_bpp = 0;
  for (unsigned i = 0; i < count; ++i) {
    // Each directory entry is 16 bytes: width and height bytes (0 means 256), bit count at 6..7,
    // data size at 8..11 and data offset at 12..15, all little-endian.
    auto e = r.take(16);
    const std::uint64_t area = std::uint64_t{e[0] ? e[0] : 256u} * (e[1] ? e[1] : 256u);
    const unsigned bpp = e[6] | e[7] << 8;
    // For example, a 256x256 entry (stored as 0, 0) beats 32x32 at any depth. Equal area and equal
    // depth keep the earlier entry.
    if (area > best_area || (area == best_area && bpp > best_bpp)) {
      best_area = area, best_bpp = bpp;
      best_size = std::uint32_t{e[8]} | std::uint32_t{e[9]} << 8 | std::uint32_t{e[10]} << 16 | std::uint32_t{e[11]} << 24;
      best_offset = std::uint32_t{e[12]} | std::uint32_t{e[13]} << 8 | std::uint32_t{e[14]} << 16 | std::uint32_t{e[15]} << 24;
    }
  }
  // The bound is written as a subtraction so that offset + size cannot overflow.
  if (best_offset > in.size() || best_size > in.size() - best_offset) throw DecodeError("ICO image lies outside the file");
  const Bytes sub = in.subspan(best_offset, best_size);
  if (starts_with(sub, "\x89PNG\r\n\x1a\n", 8)) return png(sub, budget);

  Reader s(sub, "ICO");
  // An ICO bitmap has no file header, so its colour table is bounded only by the end of the image
  // data.
  Dib d = read_dib(s, true, sub.size());
  if (d.compression == kRle8 || d.compression == kRle4) throw DecodeError("ICO images cannot be run-length encoded");
  Image img = allocate_image(budget, d.width, d.height, Layout::RGBA8);
  // Only 32-bit icons carry an alpha byte; read_pixels copies it as it stands.
  const bool has_alpha = d.bpp == 32;
  read_pixels(s, d, img, has_alpha);

  // If every alpha byte is zero, the alpha counts as unused and the AND mask decides transparency
  // instead.
  bool any_alpha = false;
  if (has_alpha) {
    for (std::size_t i = 3; i < img.size_bytes() && !any_alpha; i += 4) any_alpha = img.pixels[i] != 0;
  }
  if (any_alpha) return img;
  // No usable alpha: the 1-bit AND mask says which pixels are transparent.
  // A missing mask leaves the icon opaque.
  const std::size_t stride = (std::size_t{d.width} + 31) / 32 * 4;
  // Only a complete mask is used; a partial one counts as missing, so every pixel is made opaque.
  const bool have_mask = s.left() >= stride * d.height;
  for (std::uint32_t fy = 0; fy < d.height; ++fy) {
    auto row = have_mask ? s.take(stride) : Bytes{};
    // Mask rows are always bottom-up, because ICO images with a negative height are rejected.
    std::uint8_t* out = img.row(d.height - 1 - fy);
    for (std::uint32_t x = 0; x < d.width; ++x) {
      // Bit 7 of each byte is the leftmost pixel, and a set bit makes the pixel fully transparent.
      const bool clear = have_mask && (row[x / 8] >> (7 - x % 8)) & 1;
      out[4 * x + 3] = clear ? 0 : 255;
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
