/*
 * Builds image files of many formats as byte vectors in memory, so tests can feed encoded input
 * without touching disk. Three generators (quadrants, photo, solid) make Pixels, and each writer
 * turns Pixels or a raw spec into one file. Formats with a linked library (libpng, libjpeg,
 * giflib, libwebp, libtiff, OpenEXR, QOI) go through it, and the library is pointed at the output
 * vector by small callbacks or stream classes instead of files. BMP, ICO, PNM, PAM, Radiance HDR,
 * DDS and farbfeld headers are packed by hand with the shared little- and big-endian put helpers.
 * read_webp goes the other way, checking a WebP result's RIFF framing and decoding it for
 * comparison.
 */
#include "fixtures.hpp"

#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

#define QOI_NO_STDIO
#include <qoi.h>  // implemented once, in the library

namespace vemra::commands::fx {

// Appends the most significant byte first, as farbfeld's width and height fields need.
void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Low byte first; the BMP, ICO and DDS headers below are little-endian.
void put_le16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, an initial value of all ones and a
// final complement, the variant PNG and zlib use; it needs no lookup table or shared state.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only when a one bit is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

Pixels quadrants(bool alpha) {
  Pixels p{8, 8, alpha ? 4u : 3u, {}};
  p.data.resize(8 * 8 * p.n);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // Top rows are red on the left and green on the right; bottom rows are blue on the left and
      // white on the right.
      const Rgb c = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
      std::copy(c.begin(), c.end(), p.at(x, y));
      // Only the bottom-left quadrant, x < 4 and y >= 4, gets alpha 0; its RGB stays blue
      // underneath.
      if (alpha) p.at(x, y)[3] = (y >= 4 && x < 4) ? 0 : 255;
    }
  }
  return p;
}

Pixels photo(std::uint32_t w, std::uint32_t h) {
  // Separable waves (tables per column and per row) keep big fixtures quick to make.
  std::vector<std::array<double, 3>> cols(w), rows(h);
  for (std::uint32_t x = 0; x < w; ++x) {
    // f runs over [0, 1), so each wave covers the same fraction of its period whatever the image
    // size.
    const double f = double(x) / w;
    cols[x] = {60 * std::sin(6 * f), 50 * std::cos(5 * f), 40 * std::sin(9 * f)};
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    const double f = double(y) / h;
    // Row terms centre each channel near 128; column terms add a swing of at most 60, 50 or 40.
    rows[y] = {128 + 50 * std::cos(2 * f), 128 + 40 * std::sin(3 * f), 128 + 40 * std::cos(7 * f)};
  }
  Pixels p{w, h, 3, {}};
  p.data.resize(std::size_t{w} * h * 3);
  // A fixed seed makes every call with the same size return identical pixels.
  std::uint32_t seed = 12345;
  std::uint8_t* out = p.data.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Linear congruential step modulo 2^32 through unsigned wrap; the top four bits, 0..15,
      // minus 8 give noise in -8..7, added equally to all three channels.
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      // int() truncates toward zero before the noise is added, and the sum is then clamped to
      // 0..255.
      for (int c = 0; c < 3; ++c) *out++ = static_cast<std::uint8_t>(std::clamp(int(cols[x][c] + rows[y][c]) + noise, 0, 255));
    }
  }
  return p;
}

// data starts empty and the colour is appended w * h times, so no resize is needed.
Pixels solid(std::uint32_t w, std::uint32_t h, Rgb c) {
  Pixels p{w, h, 3, {}};
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) p.data.insert(p.data.end(), c.begin(), c.end());
  return p;
}

// ---- PNG ----

namespace {
// libpng write callback: the io pointer set by png_set_write_fn is the output vector, and each
// block of encoded bytes is appended to it.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered outside the vector, so flushing has nothing to do.
void png_flush(png_structp) {}
}  // namespace

// rows must hold h rows of png_get_rowbytes bytes each, already packed for the depth and colour
// type; at depth 4 and width 5, for instance, a palette row is 3 bytes. Non-empty palette and trns
// become PLTE and tRNS.
Bytes png(std::uint32_t w, std::uint32_t h, int color_type, int depth, const Bytes& rows,
          const std::vector<Rgb>& palette, const Bytes& trns) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point; the structs are freed and the failure
  // surfaces as a C++ exception instead of a broken fixture.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png fixture");
  }
  png_set_write_fn(png, &out, png_append, png_flush);
  png_set_compression_level(png, 1);  // fixtures are made often; size does not matter
  png_set_IHDR(png, info, w, h, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (auto& c : palette) pal.push_back({c[0], c[1], c[2]});
  // PLTE must be set before png_write_info, which writes the header chunks.
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  // trns is passed as an alpha array for palette entries, with no colour key, and may be shorter
  // than the palette.
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // The row size comes from libpng after IHDR, so the caller's packing must match it exactly; row
  // y starts at y * stride.
  const std::size_t stride = png_get_rowbytes(png, info);
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows.data() + y * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// kType is indexed by p.n, 1 to 4, giving gray, gray with alpha, RGB or RGBA at 8 bits per sample.
Bytes png(const Pixels& p) {
  static constexpr int kType[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                   PNG_COLOR_TYPE_RGB_ALPHA};
  return png(p.w, p.h, kType[p.n], 8, p.data);
}

// ---- JPEG ----

Bytes jpeg(const Pixels& p, int quality, bool cmyk, const Bytes& exif, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates and grows this buffer; it is copied into the result and released with
  // free only after the compressor is destroyed.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = p.w;
  c.image_height = p.h;
  c.input_components = static_cast<int>(p.n);
  // With cmyk the four channels are read as C, M, Y, K; otherwise one channel means grayscale and
  // the rest RGB.
  c.in_color_space = cmyk ? JCS_CMYK : p.n == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults depends on in_color_space, so the colour space must be set first; quality
  // and progression then override its defaults.
  jpeg_set_defaults(&c);
  // TRUE forces baseline quantisation tables, limiting each table entry to 8 bits.
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // Markers can only be written after jpeg_start_compress and before the first scanline;
  // jpeg_write_marker adds the APP1 marker and length, so exif holds just the segment body.
  if (!exif.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  while (c.next_scanline < c.image_height) {
    // Rows are taken straight from the interleaved Pixels buffer; next_scanline advances after
    // each write.
    JSAMPROW row = const_cast<JSAMPROW>(p.at(0, c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// ---- GIF ----

namespace {
// giflib output callback: UserData is the output vector passed to EGifOpen, and returning n
// reports every byte as written.
int gif_append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

Bytes gif(int screen_w, int screen_h, const std::vector<GifFrame>& frames) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_append, &err);
  // The GIF89a version is needed for the graphics control extension written per frame.
  EGifSetGifVersion(g, true);
  // Colour resolution 8, background index 0 and no global colour map, so each frame carries its
  // own local palette.
  EGifPutScreenDesc(g, screen_w, screen_h, 8, 0, nullptr);
  for (const auto& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    // -1 means no transparent colour, matching the GifFrame default.
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    std::vector<GifColorType> colors;
    for (auto& c : f.palette) colors.push_back({c[0], c[1], c[2]});
    // GifMakeMapObject accepts only power-of-two sizes, hence the rule on GifFrame::palette; the
    // map is freed once the image descriptor is written.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    EGifPutImageDesc(g, f.left, f.top, f.w, f.h, f.interlace, map);
    GifFreeMapObject(map);
    std::vector<int> order;
    // Interlaced images store rows in four passes while indices stay top-down, so rows are visited
    // in file order: for h = 8 that is 0, 4, 2, 6, 1, 3, 5, 7.
    if (f.interlace) {
      for (int pass = 0; pass < 4; ++pass) {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int y = kStart[pass]; y < f.h; y += kStep[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.h; ++y) order.push_back(y);
    }
    for (int y : order) {
      // Each row is w indices starting at y * w in the frame's own top-down index buffer.
      EGifPutLine(g, const_cast<GifPixelType*>(f.indices.data() + std::size_t(y) * f.w), f.w);
    }
  }
  // Closing writes the trailer and frees g; out already holds everything the callback received.
  EGifCloseFile(g, &err);
  return out;
}

// ---- WebP ----

Bytes webp_lossless(const Pixels& p) {
  // The encoder allocates mem and returns its size; the bytes are copied out and the buffer freed
  // with WebPFree.
  std::uint8_t* mem = nullptr;
  const int stride = static_cast<int>(p.w * p.n);
  // Four channels are encoded as RGBA and any other count as RGB, with rows w * n bytes apart.
  const std::size_t size = p.n == 4 ? WebPEncodeLosslessRGBA(p.data.data(), int(p.w), int(p.h), stride, &mem)
                                    : WebPEncodeLosslessRGB(p.data.data(), int(p.w), int(p.h), stride, &mem);
  Bytes out(mem, mem + size);
  WebPFree(mem);
  return out;
}

Bytes webp_animated(const std::vector<Pixels>& frames) {
  WebPAnimEncoderOptions opts;
  WebPAnimEncoderOptionsInit(&opts);
  // The canvas takes the first frame's size, so frames must not be empty, and every frame is read
  // as 4-byte RGBA.
  WebPAnimEncoder* enc = WebPAnimEncoderNew(int(frames[0].w), int(frames[0].h), &opts);
  WebPConfig config;
  WebPConfigInit(&config);
  // Lossless frames keep pixels exact, so decoded frames can be compared byte for byte.
  config.lossless = 1;
  int t = 0;
  for (const auto& f : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Lossless encoding works on ARGB pictures, so the RGBA rows are imported into that form.
    pic.use_argb = 1;
    pic.width = int(f.w);
    pic.height = int(f.h);
    WebPPictureImportRGBA(&pic, f.data.data(), int(f.w * 4));
    WebPAnimEncoderAdd(enc, &pic, t, &config);
    WebPPictureFree(&pic);
    // Each frame starts 100 ms after the previous one.
    t += 100;
  }
  // A null frame at the final timestamp closes the animation and gives the last frame its 100 ms
  // duration.
  WebPAnimEncoderAdd(enc, nullptr, t, nullptr);
  WebPData data;
  WebPDataInit(&data);
  // Assembly produces the whole RIFF container in data, which is copied and cleared before the
  // encoder is deleted.
  WebPAnimEncoderAssemble(enc, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return out;
}

// ---- TIFF ----

namespace {
// Memory file for libtiff: out is the growing output and pos the current offset, moved by the
// read, write and seek callbacks.
struct Sink {
  Bytes* out;
  toff_t pos = 0;
};
// Reads up to n bytes from pos, fewer near the end and none past it; the inner min keeps the
// subtraction from wrapping when pos lies beyond the data.
tmsize_t t_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Sink*>(h);
  const std::size_t count = std::min<std::size_t>(std::size_t(n), s->out->size() - std::min<std::size_t>(s->pos, s->out->size()));
  std::memcpy(buf, s->out->data() + s->pos, count);
  s->pos += count;
  return tmsize_t(count);
}
// Grows the vector when writing past its end; a write after seeking back overwrites bytes in
// place.
tmsize_t t_write(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<Sink*>(h);
  if (s->out->size() < s->pos + std::size_t(n)) s->out->resize(s->pos + std::size_t(n));
  std::memcpy(s->out->data() + s->pos, buf, std::size_t(n));
  s->pos += std::size_t(n);
  return n;
}
// SEEK_SET, SEEK_CUR and SEEK_END count from 0, pos and the current size; seeking past the end is
// allowed, and a later write zero-fills the gap through resize.
toff_t t_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Sink*>(h);
  s->pos = (whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->out->size() : 0) + off;
  return s->pos;
}
int t_close(thandle_t) { return 0; }
toff_t t_size(thandle_t h) { return static_cast<Sink*>(h)->out->size(); }
// Returning 0 tells libtiff no mapping exists, so it falls back to the read callback.
int t_map(thandle_t, void**, toff_t*) { return 0; }
void t_unmap(thandle_t, void*, toff_t) {}
}  // namespace

Bytes tiff(const TiffSpec& s) {
  Bytes out;
  Sink sink{&out};
  TIFF* t = TIFFClientOpen("fixture", "w", &sink, t_read, t_write, t_seek, t_close, t_size, t_map, t_unmap);
  // Spec fields map one to one onto tags; the pixel data is then split into 16x16 tiles or short
  // strips, per plane when planar.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sample_format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR) {
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // we hand libtiff RGB rows
    // Quality 100 keeps decoded values close to the input.
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
  }
  // Only one extra sample is declared, with s.extra as its type, such as associated or
  // unassociated alpha.
  if (s.extra >= 0) {
    const std::uint16_t types[1] = {static_cast<std::uint16_t>(s.extra)};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, types);
  }
  if (!s.colormap.empty()) {
    // colormap holds all red values, then all green, then all blue, 2^bps each; for bps 4 that is
    // 48 entries split into three runs of 16.
    const std::size_t n = s.colormap.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n, s.colormap.data() + 2 * n);
  }
  // Planar data has spp planes of one sample each; contiguous data is a single plane of spp
  // samples per pixel.
  const unsigned planes = s.planar ? s.spp : 1, plane_spp = s.planar ? 1 : s.spp;
  // Rows are packed to whole bytes: w = 10 at 1 bit per sample gives (10 + 7) / 8 = 2 bytes.
  const std::size_t row_bytes = (std::size_t{s.w} * plane_spp * s.bps + 7) / 8;
  // Planes lie one after another in s.data, each h * row_bytes long.
  const std::size_t plane_bytes = row_bytes * s.h;
  if (s.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // Bytes per tile row, rounded the same way as row_bytes but for 16 pixels.
    const std::size_t tile_row = (16 * plane_spp * s.bps + 7) / 8;
    Bytes tile(tile_row * 16);
    for (unsigned p = 0; p < planes; ++p) {
      for (std::uint32_t y0 = 0; y0 < s.h; y0 += 16) {
        for (std::uint32_t x0 = 0; x0 < s.w; x0 += 16) {
          // Zeroing pads the parts of edge tiles that lie past the image's right or bottom edge.
          std::fill(tile.begin(), tile.end(), 0);
          // x0 is a multiple of 16, so x0 * plane_spp * bps is a multiple of 8 and this byte
          // offset is exact even at 1 or 2 bits per sample.
          const std::size_t col = std::size_t{x0} * plane_spp * s.bps / 8;
          for (std::uint32_t r = 0; r < 16 && y0 + r < s.h; ++r) {
            // The last tile in a row copies only the bytes left in the image row: w = 20 at 8-bit
            // RGB gives 60 - 48 = 12 bytes at x0 = 16.
            std::memcpy(&tile[r * tile_row], &s.data[p * plane_bytes + (y0 + r) * row_bytes + col],
                        std::min(tile_row, row_bytes - col));
          }
          // TIFFComputeTile maps the tile's corner and plane to libtiff's tile index.
          TIFFWriteEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, static_cast<tsample_t>(p)), tile.data(), tmsize_t(tile.size()));
        }
      }
    }
  } else {
    // Several strips per plane, except that JPEG strips must hold whole MCU rows.
    const std::uint32_t kRows = s.compression == COMPRESSION_JPEG ? 16 : 3;
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
    // Ceiling division: h = 8 with 3 rows per strip gives 3 strips, the last holding 2 rows.
    const std::uint32_t strips = (s.h + kRows - 1) / kRows;
    for (unsigned p = 0; p < planes; ++p) {
      for (std::uint32_t i = 0; i < strips; ++i) {
        // The last strip may be short, and only its real rows are written.
        const std::uint32_t rows = std::min(kRows, s.h - i * kRows);
        // Strips of plane p follow all strips of earlier planes, matching libtiff's numbering for
        // separate planes.
        TIFFWriteEncodedStrip(t, p * strips + i, const_cast<std::uint8_t*>(&s.data[p * plane_bytes + i * kRows * row_bytes]),
                              tmsize_t(rows * row_bytes));
      }
    }
  }
  // Closing writes the directory through the callbacks; out is complete only after this.
  TIFFClose(t);
  return out;
}

// ---- BMP / ICO ----

namespace {
// Prepends the 14-byte BMP file header: magic, total size, a reserved zero, and the pixel offset,
// which lies just past the DIB header and palette.
Bytes bmp_file(const Bytes& dib_header_and_palette, const Bytes& pixels) {
  Bytes out{'B', 'M'};
  put_le32(out, std::uint32_t(14 + dib_header_and_palette.size() + pixels.size()));
  put_le32(out, 0);
  put_le32(out, std::uint32_t(14 + dib_header_and_palette.size()));
  out.insert(out.end(), dib_header_and_palette.begin(), dib_header_and_palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}
// BITMAPINFOHEADER layout: size, width, height (negative for top-down), one plane, bits per pixel,
// compression, zero image size, 2835 pixels per metre (about 72 dpi) each way, colours used and
// zero important colours. A size above 40 only labels a larger header; callers append and pad the
// rest.
Bytes info_header(std::int32_t w, std::int32_t h, unsigned bpp, std::uint32_t compression, std::uint32_t size = 40,
                  std::uint32_t colors = 0) {
  Bytes b;
  put_le32(b, size);
  put_le32(b, std::uint32_t(w));
  put_le32(b, std::uint32_t(h));
  put_le16(b, 1);
  put_le16(b, std::uint16_t(bpp));
  put_le32(b, compression);
  put_le32(b, 0);
  put_le32(b, 2835);
  put_le32(b, 2835);
  put_le32(b, colors);
  put_le32(b, 0);
  return b;
}
// Row stride rounded up to 4 bytes: w = 5 at 24 bpp is 15 bytes of data padded to 16.
std::size_t stride_of(std::uint32_t w, unsigned bpp) { return (std::size_t{w} * bpp + 31) / 32 * 4; }
}  // namespace

Bytes bmp24(const Pixels& p) {
  Bytes px;
  for (std::uint32_t fy = 0; fy < p.h; ++fy) {
    // A positive height means bottom-up rows, so the last image row is written first, each pixel
    // as B, G, R.
    const std::uint32_t y = p.h - 1 - fy;
    for (std::uint32_t x = 0; x < p.w; ++x) px.insert(px.end(), {p.at(x, y)[2], p.at(x, y)[1], p.at(x, y)[0]});
    // resize appends zero bytes up to the 4-byte stride.
    px.resize(px.size() + stride_of(p.w, 24) - p.w * 3);
  }
  return bmp_file(info_header(int(p.w), int(p.h), 24, 0), px);
}

Bytes bmp32_alpha(const Pixels& p) {
  // Negative height marks the rows top-down, so no flip is needed; compression 3 means bitfields,
  // and the 108-byte size labels a V4 header.
  Bytes hdr = info_header(int(p.w), -int(p.h), 32, 3, 108);
  // Red, green, blue and alpha masks, matching the B, G, R, A byte order written per pixel.
  put_le32(hdr, 0x00FF0000);
  put_le32(hdr, 0x0000FF00);
  put_le32(hdr, 0x000000FF);
  put_le32(hdr, 0xFF000000);
  // The 56 bytes written so far are zero-padded to the full 108-byte V4 header.
  hdr.resize(108);
  Bytes px;
  for (std::uint32_t y = 0; y < p.h; ++y) {
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const std::uint8_t* c = p.at(x, y);
      // RGB sources get opaque alpha 255.
      px.insert(px.end(), {c[2], c[1], c[0], p.n == 4 ? c[3] : std::uint8_t(255)});
    }
  }
  return bmp_file(hdr, px);
}

Bytes bmp565(const Pixels& p) {
  // Bitfields compression with a 40-byte header followed by three 5-6-5 colour masks.
  Bytes hdr = info_header(int(p.w), int(p.h), 16, 3);
  put_le32(hdr, 0xF800);
  put_le32(hdr, 0x07E0);
  put_le32(hdr, 0x001F);
  Bytes px;
  for (std::uint32_t fy = 0; fy < p.h; ++fy) {
    const std::uint8_t* row = p.at(0, p.h - 1 - fy);
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const std::uint8_t* c = row + x * p.n;
      // Keeps the top 5, 6 and 5 bits of R, G and B: pure red packs to 0xF800, white to 0xFFFF.
      put_le16(px, std::uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3));
    }
    // Two bytes per pixel, so odd widths get 2 bytes of padding.
    px.resize(px.size() + stride_of(p.w, 16) - p.w * 2);
  }
  return bmp_file(hdr, px);
}

namespace {
// A palette of the distinct colours of p, and each pixel's index.
std::vector<Rgb> index_colours(const Pixels& p, Bytes& idx) {
  // Colours are numbered in order of first appearance, with a linear search per pixel; indices are
  // stored as bytes in pixel order, top row first.
  std::vector<Rgb> pal;
  for (std::uint32_t y = 0; y < p.h; ++y) {
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const Rgb c{p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]};
      auto it = std::find(pal.begin(), pal.end(), c);
      if (it == pal.end()) it = pal.insert(pal.end(), c);
      idx.push_back(std::uint8_t(it - pal.begin()));
    }
  }
  return pal;
}
}  // namespace

Bytes bmp_palette(const Pixels& p, unsigned bpp, bool rle) {
  Bytes idx;
  // p may have at most 2^bpp distinct colours for the indices to fit; the palette is padded with
  // black to 2^bpp entries, each stored B, G, R, 0.
  const auto pal = index_colours(p, idx);
  const std::uint32_t colours = 1u << bpp;
  // Compression 1 is RLE8 and 2 is RLE4; without RLE, 0 means uncompressed.
  Bytes hdr = info_header(int(p.w), int(p.h), bpp, rle ? (bpp == 8 ? 1 : 2) : 0, 40, colours);
  for (std::uint32_t i = 0; i < colours; ++i) {
    const Rgb c = i < pal.size() ? pal[i] : Rgb{0, 0, 0};
    hdr.insert(hdr.end(), {c[2], c[1], c[0], 0});
  }
  Bytes px;
  for (std::uint32_t fy = 0; fy < p.h; ++fy) {
    // idx is top-down, so the file's first row is the image's last.
    const std::uint8_t* row = &idx[std::size_t{p.h - 1 - fy} * p.w];
    if (rle) {
      // One run per pixel pair keeps the encoder trivial; the decoder sees runs and line ends.
      for (std::uint32_t x = 0; x < p.w; x += 2) {
        const unsigned count = std::min(2u, p.w - x);
        const std::uint8_t second = count == 2 ? row[x + 1] : row[x];
        if (bpp == 8) {
          // RLE8 runs of length 1: count 1, then the index.
          px.insert(px.end(), {1, row[x]});
          if (count == 2) px.insert(px.end(), {1, second});
        } else {
          // An RLE4 run of count pixels alternates the high and low nibble: indices 3 and 5 pack
          // to 0x35, and a lone last pixel is repeated in both nibbles.
          px.insert(px.end(), {std::uint8_t(count), std::uint8_t(row[x] << 4 | second)});
        }
      }
      // 0, 0 ends the line.
      px.insert(px.end(), {0, 0});
    } else {
      Bytes packed(stride_of(p.w, bpp));
      for (std::uint32_t x = 0; x < p.w; ++x) {
        const std::size_t bit = std::size_t{x} * bpp;
        // Pixels fill each byte from the most significant bits: at 4 bpp, x = 1 has bit = 4 and
        // shift 0, the low nibble; at 1 bpp, x = 3 shifts by 4.
        packed[bit / 8] |= std::uint8_t(row[x] << (8 - bpp - bit % 8));
      }
      px.insert(px.end(), packed.begin(), packed.end());
    }
  }
  // 0, 1 ends the bitmap.
  if (rle) px.insert(px.end(), {0, 1});
  return bmp_file(hdr, px);
}

Bytes ico_dib(const Pixels& p) {
  const bool alpha = p.n == 4;
  const unsigned bpp = alpha ? 32 : 24;
  // Icon DIB height is twice the image height, counting the colour rows and the AND mask rows that
  // follow them.
  Bytes dib = info_header(int(p.w), int(p.h) * 2, bpp, 0);
  for (std::uint32_t fy = 0; fy < p.h; ++fy) {
    const std::uint32_t y = p.h - 1 - fy;
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const std::uint8_t* c = p.at(x, y);
      dib.insert(dib.end(), {c[2], c[1], c[0]});
      if (alpha) dib.push_back(c[3]);
    }
    // At 32 bpp this adds nothing; at 24 bpp it rounds each row up to 4 bytes.
    dib.resize(dib.size() + stride_of(p.w, bpp) - p.w * (bpp / 8));
  }
  // AND mask: for the 24-bit case, the right half of every row is transparent.
  for (std::uint32_t fy = 0; fy < p.h; ++fy) {
    Bytes mask(stride_of(p.w, 1));
    for (std::uint32_t x = 0; x < p.w; ++x) {
      // Mask bits run from the most significant bit of each byte; at 32 bpp every bit stays zero
      // and alpha alone decides.
      if (!alpha && x >= p.w / 2) mask[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    dib.insert(dib.end(), mask.begin(), mask.end());
  }
  Bytes out;
  // Icon directory: reserved 0, type 1 for an icon, and one entry.
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, 1);
  // Width and height are single bytes, so 256 wraps to 0, which the format reads as 256; colour
  // count and reserved byte are zero.
  out.insert(out.end(), {std::uint8_t(p.w), std::uint8_t(p.h), 0, 0});
  put_le16(out, 1);
  put_le16(out, std::uint16_t(bpp));
  // Image size, then its offset of 22: a 6-byte directory plus one 16-byte entry.
  put_le32(out, std::uint32_t(dib.size()));
  put_le32(out, 22);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

Bytes ico_png(const Pixels& p) {
  const Bytes img = png(p);
  Bytes out;
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, 2);
  // A small decoy entry first; the larger PNG entry must win.
  out.insert(out.end(), {1, 1, 0, 0});
  put_le16(out, 1);
  put_le16(out, 32);
  put_le32(out, 0);
  put_le32(out, 0);
  out.insert(out.end(), {std::uint8_t(p.w), std::uint8_t(p.h), 0, 0});
  put_le16(out, 1);
  put_le16(out, 32);
  put_le32(out, std::uint32_t(img.size()));
  // 38 bytes: the 6-byte directory plus two 16-byte entries.
  put_le32(out, 38);
  out.insert(out.end(), img.begin(), img.end());
  return out;
}

// ---- PNM family ----

Bytes pnm(const Pixels& p, char kind, unsigned maxval) {
  // The header carries a fixed comment line between the magic and the size.
  std::string head = std::string("P") + kind + "\n# fixture\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
  // P1 and P4 are bitmaps and carry no maxval.
  if (kind != '1' && kind != '4') head += std::to_string(maxval) + "\n";
  Bytes out(head.begin(), head.end());
  const unsigned depth = (kind == '3' || kind == '6') ? 3 : 1;
  auto sample = [&](std::uint32_t x, std::uint32_t y, unsigned c) {
    // Rescales 0..255 to 0..maxval with rounding: 200 becomes 12 at maxval 15 and 51400 at 65535.
    // Single-channel kinds read only channel 0.
    return (p.at(x, y)[depth == 1 ? 0 : c] * maxval + 127) / 255;
  };
  for (std::uint32_t y = 0; y < p.h; ++y) {
    if (kind == '4') {
      Bytes row((p.w + 7) / 8);
      for (std::uint32_t x = 0; x < p.w; ++x) {
        if (p.at(x, y)[0] < 128) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));  // 1 is black
      }
      // P4 rows are padded to whole bytes, and the sample loop below is skipped for them.
      out.insert(out.end(), row.begin(), row.end());
      continue;
    }
    for (std::uint32_t x = 0; x < p.w; ++x) {
      for (unsigned c = 0; c < depth; ++c) {
        if (kind == '1') {
          out.push_back(p.at(x, y)[0] < 128 ? '1' : '0');  // no separators needed
        } else if (kind <= '3') {
          const std::string s = std::to_string(sample(x, y, c)) + " ";
          out.insert(out.end(), s.begin(), s.end());
        } else if (maxval > 255) {
          const unsigned v = sample(x, y, c);
          out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        } else {
          out.push_back(std::uint8_t(sample(x, y, c)));
        }
      }
    }
    // Plain formats end each row with a newline.
    if (kind <= '3') out.push_back('\n');
  }
  return out;
}

Bytes pam(const Pixels& p, const std::string& tupltype) {
  // DEPTH follows the channel count and MAXVAL is fixed at 255, so the raw 8-bit data is copied
  // unchanged; tupltype is written as given and not checked against the depth.
  const std::string head = "P7\nWIDTH " + std::to_string(p.w) + "\nHEIGHT " + std::to_string(p.h) + "\nDEPTH " +
                           std::to_string(p.n) + "\nMAXVAL 255\nTUPLTYPE " + tupltype + "\nENDHDR\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), p.data.begin(), p.data.end());
  return out;
}

// ---- Radiance HDR ----

Bytes hdr(std::uint32_t w, std::uint32_t h, const std::vector<float>& rgb, bool rle) {
  // -Y h +X w declares top-to-bottom rows of left-to-right pixels.
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  Bytes out(head.begin(), head.end());
  for (std::uint32_t y = 0; y < h; ++y) {
    std::vector<std::array<std::uint8_t, 4>> row(w);
    for (std::uint32_t x = 0; x < w; ++x) {
      const float* c = &rgb[(std::size_t{y} * w + x) * 3];
      const float m = std::max({c[0], c[1], c[2]});
      // Colours below 1e-32 keep the zero-initialised pixel, which decodes as black.
      if (m < 1e-32f) continue;
      int e;
      // frexp splits m into a mantissa in [0.5, 1) and exponent e; scaling by mantissa * 256 / m
      // maps the largest component into 128..255. For m = 1.0 the mantissa is 0.5 and e = 1, so
      // scale is 128, giving byte 128 and exponent byte 129.
      const float scale = std::frexp(m, &e) * 256.0f / m;
      row[x] = {std::uint8_t(c[0] * scale), std::uint8_t(c[1] * scale), std::uint8_t(c[2] * scale), std::uint8_t(e + 128)};
    }
    if (!rle) {
      for (auto& px : row) out.insert(out.end(), px.begin(), px.end());
      continue;
    }
    // New-style RLE scanline: bytes 2, 2, then the width big-endian, followed by each of the four
    // components encoded separately.
    out.insert(out.end(), {2, 2, std::uint8_t(w >> 8), std::uint8_t(w)});
    for (int c = 0; c < 4; ++c) {
      for (std::uint32_t x = 0; x < w;) {
        // The run counts following bytes of this component equal to the first, capped at 127 so
        // 128 + run fits in one byte.
        std::uint32_t run = 1;
        while (x + run < w && run < 127 && row[x + run][c] == row[x][c]) ++run;
        if (run >= 3) {
          // Runs of 3 or more are written as 128 + length, then the value.
          out.insert(out.end(), {std::uint8_t(128 + run), row[x][c]});
          x += run;
        } else {
          // Shorter stretches become a literal of 1 or 2 bytes: a count byte under 128, then the
          // values.
          const std::uint32_t n = std::min<std::uint32_t>(run, w - x);
          out.push_back(std::uint8_t(n));
          for (std::uint32_t i = 0; i < n; ++i) out.push_back(row[x + i][c]);
          x += n;
        }
      }
    }
  }
  return out;
}

// ---- OpenEXR ----

namespace {
// OpenEXR output stream writing into a caller's vector at a movable position; the file writer
// seeks back to fill in its offset table, so writes can overwrite as well as append.
class MemOut final : public Imf::OStream {
 public:
  explicit MemOut(Bytes& out) : Imf::OStream("fixture"), out_(out) {}
  void write(const char c[], int n) override {
    if (out_.size() < pos_ + std::size_t(n)) out_.resize(pos_ + std::size_t(n));
    std::memcpy(out_.data() + pos_, c, std::size_t(n));
    pos_ += std::size_t(n);
  }
  std::uint64_t tellp() override { return pos_; }
  void seekp(std::uint64_t pos) override { pos_ = pos; }

 private:
  // Held by reference, so the vector must outlive the stream.
  Bytes& out_;
  std::size_t pos_ = 0;
};
}  // namespace

Bytes exr(std::uint32_t w, std::uint32_t h, const std::vector<float>& rgba, bool alpha) {
  Bytes out;
  {
    // The block scope ends the output file before out is returned; its destructor finishes the
    // file through this stream.
    MemOut stream(out);
    Imf::Header header(static_cast<int>(w), static_cast<int>(h));
    Imf::RgbaOutputFile file(stream, header, alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
    std::vector<Imf::Rgba> px(std::size_t{w} * h);
    // rgba holds four floats per pixel even when alpha is false, and WRITE_RGB then drops the
    // alpha; Imf::Rgba stores each value as a half float.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = Imf::Rgba(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    // x stride 1 and y stride w pixels over px, laid out top-down.
    file.setFrameBuffer(px.data(), 1, w);
    file.writePixels(int(h));
  }
  return out;
}

// ---- DDS ----

namespace {
// The 128-byte DDS header: magic, header size 124, flags, height, width, zero pitch and depth, one
// mip level, 11 reserved words, the 32-byte pixel format (size, flags, fourcc, bit count, four
// masks), then the caps word and four zeros.
Bytes dds_header(std::uint32_t w, std::uint32_t h, std::uint32_t pf_flags, const char* fourcc, std::uint32_t bits,
                 std::array<std::uint32_t, 4> masks) {
  Bytes b{'D', 'D', 'S', ' '};
  put_le32(b, 124);
  put_le32(b, 0x1007);
  put_le32(b, h);
  put_le32(b, w);
  put_le32(b, 0);
  put_le32(b, 0);
  put_le32(b, 1);
  for (int i = 0; i < 11; ++i) put_le32(b, 0);
  put_le32(b, 32);
  put_le32(b, pf_flags);
  b.insert(b.end(), fourcc, fourcc + 4);
  put_le32(b, bits);
  for (auto m : masks) put_le32(b, m);
  put_le32(b, 0x1000);
  for (int i = 0; i < 4; ++i) put_le32(b, 0);
  return b;
}
}  // namespace

Bytes dds_bc(const Pixels& p, int bc) {
  // Pixel-format flag 0x4 selects the fourcc; bc 1, 2 and 3 pick DXT1, DXT3 and DXT5.
  Bytes out = dds_header(p.w, p.h, 0x4, bc == 1 ? "DXT1" : bc == 2 ? "DXT3" : "DXT5", 0, {});
  for (std::uint32_t by = 0; by < p.h; by += 4) {
    for (std::uint32_t bx = 0; bx < p.w; bx += 4) {
      // Each 4x4 block takes the colour of its top-left pixel, so only images of solid blocks come
      // out exact.
      const std::uint8_t* c = p.at(bx, by);
      const std::uint8_t a = p.n == 4 ? c[3] : 255;
      // Same 5-6-5 packing as bmp565.
      const std::uint16_t c565 = std::uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
      if (bc == 2) {
        // DXT3 alpha is sixteen 4-bit values; (a >> 4) * 17 repeats the top nibble in both halves,
        // so 255 gives 0xFF.
        for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t((a >> 4) * 17));
      } else if (bc == 3) {
        // DXT5 alpha: both endpoints are a and every 3-bit index is zero, so each pixel decodes to
        // a.
        out.insert(out.end(), {a, a, 0, 0, 0, 0, 0, 0});
      }
      if (bc == 1 && a == 0) {
        put_le16(out, 0);
        put_le16(out, 0xFFFF);  // c0 <= c1: index 3 is transparent
        // All sixteen 2-bit indices are 3, making the whole block transparent.
        put_le32(out, 0xFFFFFFFFu);
      } else {
        put_le16(out, c565);
        put_le16(out, c565);
        // Equal endpoints with all indices 0 decode every pixel to c565.
        put_le32(out, 0);
      }
    }
  }
  return out;
}

Bytes dds_rgba(const Pixels& p, bool dx10) {
  // Without DX10, flags 0x41 select an uncompressed 32-bit format with alpha, and the masks put
  // blue in the lowest byte.
  Bytes out = dx10 ? dds_header(p.w, p.h, 0x4, "DX10", 0, {})
                   : dds_header(p.w, p.h, 0x41, "\0\0\0\0", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
  if (dx10) {
    put_le32(out, 28);  // R8G8B8A8_UNORM
    // Resource dimension 3, a 2D texture, then no misc flags, array size 1 and zero for the second
    // flags word.
    put_le32(out, 3);
    put_le32(out, 0);
    put_le32(out, 1);
    put_le32(out, 0);
  }
  for (std::uint32_t y = 0; y < p.h; ++y) {
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const std::uint8_t* c = p.at(x, y);
      const std::uint8_t a = p.n == 4 ? c[3] : 255;
      // DX10 R8G8B8A8 stores R, G, B, A; the legacy masks need B, G, R, A.
      if (dx10) {
        out.insert(out.end(), {c[0], c[1], c[2], a});
      } else {
        out.insert(out.end(), {c[2], c[1], c[0], a});
      }
    }
  }
  return out;
}

// ---- reading results ----

WebPFile read_webp(const Bytes& webp) {
  WebPFile f;
  // ADD_FAILURE is non-fatal, so the caller gets an empty WebPFile and the test carries on.
  if (webp.size() < 12 || std::memcmp(webp.data(), "RIFF", 4) != 0 || std::memcmp(webp.data() + 8, "WEBP", 4) != 0) {
    ADD_FAILURE() << "not a RIFF WebP file";
    return f;
  }
  const std::uint32_t riff = std::uint32_t{webp[4]} | webp[5] << 8 | webp[6] << 16 | std::uint32_t{webp[7]} << 24;
  // The RIFF size counts everything after the 8-byte RIFF header, so it must equal the file size
  // minus 8.
  EXPECT_EQ(riff + 8, webp.size()) << "RIFF size";
  // Walks the chunks after the 12-byte header, each a fourcc and little-endian size with odd sizes
  // padded by one byte; the walk stops once fewer than 8 bytes remain.
  for (std::size_t pos = 12; pos + 8 <= webp.size();) {
    f.chunks.emplace_back(reinterpret_cast<const char*>(&webp[pos]), 4);
    const std::uint32_t size = std::uint32_t{webp[pos + 4]} | webp[pos + 5] << 8 | webp[pos + 6] << 16 | std::uint32_t{webp[pos + 7]} << 24;
    pos += 8 + size + (size & 1);
  }
  std::uint8_t* rgba = WebPDecodeRGBA(webp.data(), webp.size(), &f.w, &f.h);
  if (!rgba) {
    ADD_FAILURE() << "libwebp cannot decode the result";
    return f;
  }
  // The decoder returns w * h RGBA pixels; they are copied and the library buffer freed.
  f.rgba.assign(rgba, rgba + std::size_t(f.w) * f.h * 4);
  WebPFree(rgba);
  return f;
}

// ---- farbfeld, QOI ----

Bytes farbfeld(const Pixels& p) {
  // Magic, big-endian width and height, then four 16-bit big-endian channels per pixel.
  Bytes out{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};
  put_be32(out, p.w);
  put_be32(out, p.h);
  for (std::uint32_t y = 0; y < p.h; ++y) {
    for (std::uint32_t x = 0; x < p.w; ++x) {
      for (unsigned c = 0; c < 4; ++c) {
        // RGB sources get alpha 255.
        const std::uint8_t v = c < 3 ? p.at(x, y)[c] : p.n == 4 ? p.at(x, y)[3] : 255;
        out.insert(out.end(), {v, v});  // v * 257, big-endian
      }
    }
  }
  return out;
}

Bytes qoi(const Pixels& p) {
  // The channel count passes straight through, so p must hold 3 or 4 channels; the image is tagged
  // sRGB.
  qoi_desc desc{p.w, p.h, static_cast<unsigned char>(p.n), QOI_SRGB};
  int len = 0;
  // qoi_encode returns a malloc'd buffer and its length; it is copied, then freed.
  void* mem = qoi_encode(p.data.data(), &desc, &len);
  Bytes out(static_cast<std::uint8_t*>(mem), static_cast<std::uint8_t*>(mem) + len);
  std::free(mem);
  return out;
}

}  // namespace vemra::commands::fx
