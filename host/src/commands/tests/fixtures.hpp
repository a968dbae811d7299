// Image files built in memory for the tests, one writer per format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemra::commands::fx {

using Bytes = std::vector<std::uint8_t>;

// Interleaved 8-bit pixels with 1..4 channels.
struct Pixels {
  std::uint32_t w = 0, h = 0;
  unsigned n = 3;
  std::vector<std::uint8_t> data;
  std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &data[(std::size_t{y} * w + x) * n]; }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &data[(std::size_t{y} * w + x) * n]; }
};

using Rgb = std::array<std::uint8_t, 3>;
inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// 8x8: red, green / blue, white quadrants. With alpha, the quadrants have
// alpha 255, 255 / 0, 255 (the blue one is fully transparent).
Pixels quadrants(bool alpha);
// Smooth colour gradients with a little noise: compresses like a photo.
Pixels photo(std::uint32_t w, std::uint32_t h);
Pixels solid(std::uint32_t w, std::uint32_t h, Rgb c);

// PNG from packed rows as libpng expects them (16-bit samples big-endian).
Bytes png(std::uint32_t w, std::uint32_t h, int color_type, int depth, const Bytes& rows,
          const std::vector<Rgb>& palette = {}, const Bytes& trns = {});
Bytes png(const Pixels& p);
Bytes jpeg(const Pixels& p, int quality = 95, bool cmyk = false, const Bytes& exif = {}, bool progressive = false);

struct GifFrame {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<Rgb> palette;  // size a power of two
  Bytes indices;
  int transparent = -1;
  bool interlace = false;
};
Bytes gif(int screen_w, int screen_h, const std::vector<GifFrame>& frames);

Bytes webp_lossless(const Pixels& p);
Bytes webp_animated(const std::vector<Pixels>& frames);  // RGBA frames of one size

struct TiffSpec {
  std::uint32_t w = 0, h = 0;
  unsigned spp = 3, bps = 8;
  int photometric = 2;  // RGB
  int sample_format = 1;
  bool planar = false;
  bool tiled = false;  // 16x16 tiles
  int extra = -1;      // extra sample type for an alpha channel, or -1
  int compression = 1;
  std::vector<std::uint16_t> colormap{};  // 3 * 2^bps entries for palette images
  Bytes data{};  // contiguous or planar samples, rows packed to bytes, native byte order
};
Bytes tiff(const TiffSpec& s);

Bytes bmp24(const Pixels& p);             // bottom-up, BI_RGB
Bytes bmp32_alpha(const Pixels& p);       // top-down V4 header, bitfields with alpha
Bytes bmp_palette(const Pixels& p, unsigned bpp, bool rle);  // 1, 4 or 8 bits; RLE for 4 and 8
Bytes bmp565(const Pixels& p);            // 16-bit bitfields
Bytes ico_dib(const Pixels& p);           // one 32-bit (RGBA) or 24-bit + AND mask (RGB) entry
Bytes ico_png(const Pixels& p);

Bytes pnm(const Pixels& p, char kind, unsigned maxval = 255);  // '1'..'6'
Bytes pam(const Pixels& p, const std::string& tupltype);
Bytes hdr(std::uint32_t w, std::uint32_t h, const std::vector<float>& rgb, bool rle);
Bytes exr(std::uint32_t w, std::uint32_t h, const std::vector<float>& rgba, bool alpha);
Bytes dds_bc(const Pixels& p, int bc);   // 1, 2 or 3; p must be solid 4x4 blocks of pure colours
Bytes dds_rgba(const Pixels& p, bool dx10);
Bytes farbfeld(const Pixels& p);
Bytes qoi(const Pixels& p);

// A WebP result read back: size, RGBA pixels and the RIFF chunk names in order.
struct WebPFile {
  int w = 0, h = 0;
  Bytes rgba;
  std::vector<std::string> chunks;
  const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * w + x) * 4]; }
};
WebPFile read_webp(const Bytes& webp);  // fails the current test on a malformed file

std::uint32_t crc32(const std::uint8_t* data, std::size_t n);
void put_be32(Bytes& b, std::uint32_t v);
void put_le16(Bytes& b, std::uint16_t v);
void put_le32(Bytes& b, std::uint32_t v);

}  // namespace vemra::commands::fx
