// TIFF through libtiff, first directory only. Strips or tiles, contiguous or
// planar, are gathered into one raw buffer and then mapped to the true layout:
// grey and 16-bit stay so, palette becomes RGB, CMYK is converted to RGB.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoders.hpp"

namespace vemra::commands::decoders {
namespace {

// Serves libtiff from memory: pos is the current offset, and message keeps the first error libtiff
// reports.
struct Source {
  Bytes in;
  toff_t pos = 0;
  char message[256] = "";
};

// Short reads return what is left and reads at or past the end return 0, leaving libtiff to treat
// the shortfall as its own error.
tmsize_t on_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Source*>(h);
  if (n <= 0 || s->pos >= s->in.size()) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), s->in.size() - s->pos);
  std::memcpy(buf, s->in.data() + s->pos, count);
  s->pos += count;
  return static_cast<tmsize_t>(count);
}
// The file is opened read-only, so any write attempt reports failure.
tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }
// Any whence other than SEEK_CUR or SEEK_END counts from 0; an offset that would wrap the 64-bit
// position fails, while one past the end is kept and later reads return 0.
toff_t on_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Source*>(h);
  toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->in.size() : 0;
  if (off > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  s->pos = base + off;
  return s->pos;
}
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return static_cast<Source*>(h)->in.size(); }
// Hands libtiff the whole buffer as its mapped file, so it can read data in place.
int on_map(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<Source*>(h);
  *base = const_cast<std::uint8_t*>(s->in.data());  // read-only: the file is opened "r"
  *size = s->in.size();
  return 1;
}
void on_unmap(thandle_t, void*, toff_t) {}

// Only the first error is kept, since it usually names the cause; later messages are dropped. The
// non-zero return tells libtiff the message was handled.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<Source*>(user);
  if (!s->message[0]) {
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(s->message, sizeof s->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
  }
  return 1;
}
// Warnings are discarded and never fail the decode.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the TIFF before freeing the options, on every exit including a throw.
struct Handle {
  TIFF* tif = nullptr;
  TIFFOpenOptions* opts = nullptr;
  ~Handle() {
    if (tif) TIFFClose(tif);
    if (opts) TIFFOpenOptionsFree(opts);
  }
};

// TIFFGetFieldDefaulted supplies libtiff's own default for an absent tag; fallback applies only
// when even that fails.
template <class T>
T tag_or(TIFF* tif, ttag_t tag, T fallback) {
  T v{};
  return TIFFGetFieldDefaulted(tif, tag, &v) == 1 ? v : fallback;
}

// Sample type of the raw data: up to 8-bit or 16-bit unsigned, or 32-bit float.
enum class Kind { U8, U16, F32 };

}  // namespace

// Decodes the first directory: checks tags and picks the output layout, gathers all strips or
// tiles into one raw buffer, then converts pixel by pixel into the image.
Image tiff(Bytes in, DecodeBudget& budget) {
  Source src{in};
  Handle h;
  h.opts = TIFFOpenOptionsAlloc();
  if (!h.opts) throw DecodeError("out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(h.opts, on_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(h.opts, on_warning, &src);
  // libtiff's own allocations are capped at what is left of the memory budget.
  TIFFOpenOptionsSetMaxSingleMemAlloc(h.opts, static_cast<tmsize_t>(budget.remaining()));
  h.tif = TIFFClientOpenExt("image", "r", &src, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap,
                            h.opts);
  // Prefers the text libtiff reported over the local fallback.
  auto fail = [&](const char* fallback) -> DecodeError {
    return DecodeError(src.message[0] ? src.message : fallback);
  };
  if (!h.tif) throw fail("not a readable TIFF file");
  TIFF* tif = h.tif;

  const std::uint32_t width = tag_or<std::uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
  const std::uint32_t height = tag_or<std::uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
  const unsigned spp = tag_or<std::uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  const unsigned bps = tag_or<std::uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
  const unsigned format = tag_or<std::uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const bool planar = tag_or<std::uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
  const unsigned compression = tag_or<std::uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  std::uint16_t photometric = 0;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    // With no photometric tag, three or more samples are read as RGB and fewer as grey with 0
    // black.
    photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_types = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
  if (width == 0 || height == 0) throw DecodeError("image has no pixels");

  unsigned colour = 0;  // colour samples per pixel
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE: colour = 1; break;
    case PHOTOMETRIC_RGB: colour = 3; break;
    case PHOTOMETRIC_YCBCR:
      if (compression != COMPRESSION_JPEG) throw DecodeError("unsupported TIFF colour space YCbCr without JPEG");
      // libtiff's JPEG codec converts to RGB for us.
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      photometric = PHOTOMETRIC_RGB;
      colour = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (tag_or<std::uint16_t>(tif, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK) {
        throw DecodeError("unsupported TIFF ink set");
      }
      colour = 4;
      break;
    default: throw DecodeError("unsupported TIFF colour space " + std::to_string(photometric));
  }
  if (spp < colour || spp > 16) throw DecodeError("TIFF samples per pixel do not fit its colour space");
  // Samples beyond the colour ones count as alpha, except on palette images; only the first extra
  // sample is used.
  const bool alpha = spp > colour && photometric != PHOTOMETRIC_PALETTE;
  const bool premultiplied = alpha && extra_count > 0 && extra_types && extra_types[0] == EXTRASAMPLE_ASSOCALPHA;

  Kind kind;
  if (format == SAMPLEFORMAT_IEEEFP) {
    if (bps != 32) throw DecodeError("unsupported TIFF float size " + std::to_string(bps));
    kind = Kind::F32;
  } else if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID) {
    // Accepts 1 to 8 bits or exactly 16; sub-byte depths are unpacked and widened to 8 bits later.
    if (bps == 0 || (bps > 8 && bps != 16)) throw DecodeError("unsupported TIFF bit depth " + std::to_string(bps));
    kind = bps == 16 ? Kind::U16 : Kind::U8;
  } else {
    throw DecodeError("unsupported TIFF sample format " + std::to_string(format));
  }
  if (photometric == PHOTOMETRIC_PALETTE && kind == Kind::F32) throw DecodeError("TIFF palette with float samples");
  if (photometric == PHOTOMETRIC_SEPARATED && kind != Kind::U8) throw DecodeError("unsupported TIFF CMYK bit depth");

  Layout layout;
  // Palette images always come out as 8-bit RGB, whatever their index depth.
  const bool rgb_out = colour >= 3 || photometric == PHOTOMETRIC_PALETTE;
  const Kind out_kind = photometric == PHOTOMETRIC_PALETTE ? Kind::U8 : kind;
  switch (out_kind) {
    case Kind::U8: layout = rgb_out ? (alpha ? Layout::RGBA8 : Layout::RGB8) : (alpha ? Layout::GreyA8 : Layout::Grey8); break;
    case Kind::U16: layout = rgb_out ? (alpha ? Layout::RGBA16 : Layout::RGB16) : (alpha ? Layout::GreyA16 : Layout::Grey16); break;
    default: layout = rgb_out ? (alpha ? Layout::RGBA32F : Layout::RGB32F) : (alpha ? Layout::GreyA32F : Layout::Grey32F); break;
  }
  std::uint16_t *map_r = nullptr, *map_g = nullptr, *map_b = nullptr;
  if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &map_r, &map_g, &map_b) != 1) {
    throw DecodeError("TIFF palette image has no colour map");
  }

  // Raw samples, one plane (contiguous) or spp planes (planar), rows byte-aligned.
  const unsigned planes = planar ? spp : 1;
  const unsigned plane_spp = planar ? 1 : spp;
  // Rows are padded to whole bytes, e.g. width 10 at 3 samples of 4 bits is 120 bits, so 15 bytes;
  // width 10 at 1 bit is 2 bytes.
  const std::uint64_t row_bytes = (std::uint64_t{width} * plane_spp * bps + 7) / 8;
  const std::uint64_t plane_bytes = DecodeBudget::checked_product(row_bytes, height, 1);
  const std::uint64_t raw_bytes = DecodeBudget::checked_product(plane_bytes, planes, 1);
  Image img = allocate_image(budget, width, height, layout);
  // The image is reserved first, then the raw buffer, so both count against the budget together.
  budget.reserve(raw_bytes);
  // calloc: a large zeroed block costs nothing until strips are written into it.
  std::unique_ptr<std::uint8_t[], FreeDeleter> raw_block(static_cast<std::uint8_t*>(std::calloc(raw_bytes, 1)));
  if (!raw_block) throw DecodeError("out of memory");
  std::uint8_t* const raw = raw_block.get();

  if (TIFFIsTiled(tif)) {
    const std::uint32_t tw = tag_or<std::uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    const std::uint32_t th = tag_or<std::uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    const tmsize_t tile_size = TIFFTileSize(tif);
    const tmsize_t tile_row = TIFFTileRowSize(tif);
    // A tile's width in bits must be a whole number of bytes so that its column offset in a raw
    // row is exact.
    if (tw == 0 || th == 0 || tile_size <= 0 || tile_row <= 0 || (std::uint64_t{tw} * plane_spp * bps) % 8 != 0) {
      throw fail("invalid TIFF tile layout");
    }
    budget.reserve(static_cast<std::uint64_t>(tile_size));
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_size));
    for (unsigned p = 0; p < planes; ++p) {
      for (std::uint32_t y0 = 0; y0 < height; y0 += th) {
        for (std::uint32_t x0 = 0; x0 < width; x0 += tw) {
          const ttile_t index = TIFFComputeTile(tif, x0, y0, 0, static_cast<tsample_t>(p));
          if (TIFFReadEncodedTile(tif, index, tile.data(), tile_size) < 0) throw fail("TIFF tile could not be read");
          const std::uint64_t col_byte = std::uint64_t{x0} * plane_spp * bps / 8;
          // Tiles on the right edge overhang the image, so the copy is clipped, e.g. width 100,
          // 8-bit RGB, tile width 64: row_bytes 300, tile_row 192, and the tile at x0 64 copies
          // min(192, 108) = 108 bytes.
          const std::uint64_t copy = std::min<std::uint64_t>(static_cast<std::uint64_t>(tile_row), row_bytes - col_byte);
          // Tiles on the bottom edge are clipped the same way by the height test.
          for (std::uint32_t r = 0; r < th && y0 + r < height; ++r) {
            std::memcpy(raw + p * plane_bytes + (y0 + r) * row_bytes + col_byte,
                        tile.data() + std::size_t{r} * static_cast<std::size_t>(tile_row), static_cast<std::size_t>(copy));
          }
        }
      }
    }
  } else {
    // Rows per strip are clamped to 1..height, e.g. height 100 with 16 rows per strip gives 7
    // strips, the last holding 4 rows.
    const std::uint32_t rps = std::min(std::max<std::uint32_t>(tag_or<std::uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, height), 1), height);
    const std::uint32_t strips_per_plane = (height + rps - 1) / rps;
    // Planar files hold all strips of plane 0, then plane 1, and so on, which is why strip p ×
    // strips_per_plane + s is read below.
    if (TIFFNumberOfStrips(tif) < std::uint64_t{strips_per_plane} * planes) throw fail("TIFF strip table is too short");
    for (unsigned p = 0; p < planes; ++p) {
      for (std::uint32_t s = 0; s < strips_per_plane; ++s) {
        const std::uint32_t y0 = s * rps;
        const std::uint32_t rows = std::min(rps, height - y0);
        const tmsize_t want = static_cast<tmsize_t>(rows * row_bytes);
        const tmsize_t got = TIFFReadEncodedStrip(tif, p * strips_per_plane + s,
                                                  raw + p * plane_bytes + y0 * row_bytes, want);
        // A strip that decodes to fewer bytes than its rows need is refused rather than left
        // zero-filled.
        if (got != want) throw fail("TIFF data ends early");
      }
    }
  }

  // Sample i of pixel x in row y, as an unsigned value or a float.
  auto sample_ptr = [&](std::uint32_t x, std::uint32_t y, unsigned i, std::uint64_t& bit) {
    const unsigned plane = planar ? i : 0;
    const std::uint64_t index = planar ? x : std::uint64_t{x} * spp + i;
    bit = index * bps;
    return raw + plane * plane_bytes + y * row_bytes;
  };
  auto uint_sample = [&](std::uint32_t x, std::uint32_t y, unsigned i) -> std::uint32_t {
    std::uint64_t bit;
    const std::uint8_t* row = sample_ptr(x, y, i, bit);
    if (bps == 8) return row[bit / 8];
    if (bps == 16) {
      std::uint16_t v;
      std::memcpy(&v, row + bit / 8, 2);  // libtiff has already swapped to native order
      return v;
    }
    // Depths like 3 or 5 bits let a sample straddle two bytes.
    const std::size_t at = bit / 8;
    // Reads two bytes and shifts, e.g. 3-bit samples at bit 6: shift 16 − 3 − 6 = 7 and mask 7
    // take bits 6 to 8. The second byte is 0 when at is the last byte of the row.
    const unsigned pair = unsigned{row[at]} << 8 | (at + 1 < row_bytes ? row[at + 1] : 0u);
    return (pair >> (16 - bps - bit % 8)) & ((1u << bps) - 1);
  };
  auto float_sample = [&](std::uint32_t x, std::uint32_t y, unsigned i) {
    std::uint64_t bit;
    const std::uint8_t* row = sample_ptr(x, y, i, bit);
    float v;
    std::memcpy(&v, row + bit / 8, 4);
    return v;
  };

  const unsigned n = channels(layout);
  // The largest value a sample can hold, e.g. 15 for 4 bits; used to invert and to widen to 8
  // bits.
  const std::uint32_t max = bps >= 16 ? 0xFFFF : (1u << bps) - 1;
  const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = img.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (kind == Kind::F32) {
        // Float samples are copied as they are; only MINISWHITE grey is flipped about 1.0.
        float* o = reinterpret_cast<float*>(out) + std::size_t{x} * n;
        for (unsigned c = 0; c < n; ++c) o[c] = float_sample(x, y, c);
        if (invert) o[0] = 1.0f - o[0];
        continue;
      }
      if (photometric == PHOTOMETRIC_PALETTE) {
        const std::uint32_t i = uint_sample(x, y, 0);
        std::uint8_t* o = out + std::size_t{x} * 3;
        // Colour map entries are 16-bit, so the high byte gives the 8-bit value: 0xFFFF becomes
        // 255.
        if (i < (1u << bps)) o[0] = map_r[i] >> 8, o[1] = map_g[i] >> 8, o[2] = map_b[i] >> 8;
        continue;
      }
      // Room for four CMYK samples plus alpha, the most any pixel here reads.
      std::uint32_t v[5];
      for (unsigned c = 0; c < colour + (alpha ? 1 : 0); ++c) v[c] = uint_sample(x, y, c);
      // MINISWHITE grey is flipped so that 0 means black, e.g. 8-bit 0 becomes 255.
      if (invert) v[0] = max - v[0];
      // Only 8-bit ink reaches here; each channel is (255 − ink) scaled by (255 − K), e.g. C 0 and
      // K 0 give 255, C 255 gives 0. Alpha then moves from the fifth slot to the fourth.
      if (photometric == PHOTOMETRIC_SEPARATED) {
        const std::uint32_t k = 255 - v[3];
        v[0] = ((255 - v[0]) * k + 127) / 255;
        v[1] = ((255 - v[1]) * k + 127) / 255;
        v[2] = ((255 - v[2]) * k + 127) / 255;
        if (alpha) v[3] = v[4];
      }
      // 16-bit values already fill the full range and are stored unchanged.
      if (kind == Kind::U16) {
        std::uint16_t* o = reinterpret_cast<std::uint16_t*>(out) + std::size_t{x} * n;
        for (unsigned c = 0; c < n; ++c) o[c] = static_cast<std::uint16_t>(v[c]);
        continue;
      }
      std::uint8_t* o = out + std::size_t{x} * n;
      // Depths below 8 are widened with rounding, e.g. 4-bit 7 gives (1785 + 7) / 15 = 119 and 15
      // gives 255.
      for (unsigned c = 0; c < n; ++c) o[c] = static_cast<std::uint8_t>(bps == 8 ? v[c] : (v[c] * 255 + max / 2) / max);
      // Associated alpha is divided back out on 8-bit output, e.g. alpha 128 with a stored 64
      // gives (16320 + 64) / 128 = 128; alpha 0 and 255 need no change.
      if (premultiplied && o[n - 1] != 0 && o[n - 1] != 255) {
        const unsigned a = o[n - 1];
        for (unsigned c = 0; c + 1 < n; ++c) o[c] = static_cast<std::uint8_t>(std::min(255u, (o[c] * 255u + a / 2) / a));
      }
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
