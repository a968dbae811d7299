// Hostile and damaged input: every answer is a clear error or a valid
// image, never a crash, a hang or an allocation past the decode ceiling.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "commands.hpp"
#include "fixtures.hpp"

namespace vemra::commands {
namespace {

using fx::Bytes;

// Prefix carried by every load failure; most tests check only this prefix, not the full text.
const std::string kLoad = "Error al cargar imagen: ";

// Returns the error text, or an empty string when compression produced output, so "" means the
// input was accepted as an image.
std::string error_of(const Bytes& in) {
  const auto r = compress_to_webp(in, 0.7f, 64);
  if (const auto* e = std::get_if<std::string>(&r)) return *e;
  return {};
}

// An empty input, PDF text, a three-byte start of the PNG signature and 100 zero bytes: none of
// them is a complete image of a known format.
TEST(BadInput, EmptyAndUnknownBytesFailToLoad) {
  const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  for (const Bytes& in : {Bytes{}, Bytes(pdf.begin(), pdf.end()), Bytes{0x89, 'P', 'N'}, Bytes(100, 0)}) {
    EXPECT_TRUE(error_of(in).starts_with(kLoad)) << error_of(in);
  }
}

// Builds the PNG signature, an IHDR for 8-bit RGB (colour type 2) with a correct CRC over type and
// data, and an empty IDAT, so the size is reported but no pixels follow.
Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  fx::put_be32(b, 13);
  const std::size_t start = b.size();
  b.insert(b.end(), {'I', 'H', 'D', 'R'});
  fx::put_be32(b, w);
  fx::put_be32(b, h);
  b.insert(b.end(), {8, 2, 0, 0, 0});
  fx::put_be32(b, fx::crc32(&b[start], b.size() - start));
  // An empty IDAT: libpng reads up to the image data before reporting the header.
  fx::put_be32(b, 0);
  b.insert(b.end(), {'I', 'D', 'A', 'T'});
  fx::put_be32(b, fx::crc32(&b[b.size() - 4], 4));
  return b;
}

// Little-endian TIFF whose only IFD sits at offset 8: width, height, 8 bits, no compression, RGB
// photometric, one strip of h rows at offset 8 with a byte count of 1.
Bytes tiff_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'I', 'I', 42, 0};
  fx::put_le32(b, 8);
  const std::pair<std::uint16_t, std::uint32_t> entries[] = {
      {256, w}, {257, h}, {258, 8}, {259, 1}, {262, 2}, {273, 8}, {277, 3}, {278, h}, {279, 1}};
  fx::put_le16(b, std::uint16_t(std::size(entries)));
  for (auto [tag, value] : entries) {
    fx::put_le16(b, tag);
    fx::put_le16(b, tag == 258 || tag == 259 || tag == 262 || tag == 277 ? 3 : 4);  // SHORT or LONG
    fx::put_le32(b, 1);
    fx::put_le32(b, value);
  }
  // A next-IFD offset of 0 ends the directory chain.
  fx::put_le32(b, 0);
  return b;
}

Bytes exr_header(std::int32_t w, std::int32_t h) {
  // Magic, version 2, then the one attribute we need: name, type, size, value.
  const std::string head("\x76\x2f\x31\x01\x02\0\0\0dataWindow\0box2i\0", 25);
  Bytes b(head.begin(), head.end());
  // Attribute size: the box2i value is four int32 values.
  fx::put_le32(b, 16);
  // dataWindow bounds are inclusive, so the maximum corner is (w - 1, h - 1).
  for (std::int32_t v : {0, 0, w - 1, h - 1}) fx::put_le32(b, std::uint32_t(v));
  // An empty attribute name ends the header.
  b.push_back(0);
  return b;
}

// RIFF size 4 + 8 + 6 covers "WEBP", the VP8L chunk header and its six-byte payload: the 0x2f
// signature byte, the packed size word and a pad byte.
Bytes webp_lossless_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'R', 'I', 'F', 'F'};
  fx::put_le32(b, 4 + 8 + 6);
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  fx::put_le32(b, 6);
  // Width - 1 fills the low 14 bits and height - 1 the next 14, so 16384 is the largest side that
  // fits: 16383 = 0x3FFF.
  const std::uint32_t bits = (w - 1) | (h - 1) << 14;  // no alpha, version 0
  b.push_back(0x2f);
  fx::put_le32(b, bits);
  b.push_back(0);
  return b;
}

// Finds the first SOF0 marker and rewrites its big-endian height (bytes 5-6) and width (bytes
// 7-8); the i + 8 < size bound keeps every write inside the buffer.
Bytes jpeg_claiming(std::uint16_t w, std::uint16_t h) {
  Bytes j = fx::jpeg(fx::photo(8, 8));
  for (std::size_t i = 0; i + 8 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 5] = std::uint8_t(h >> 8), j[i + 6] = std::uint8_t(h);
      j[i + 7] = std::uint8_t(w >> 8), j[i + 8] = std::uint8_t(w);
      return j;
    }
  }
  ADD_FAILURE() << "no SOF0 marker";
  return j;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every case claims a buffer above 512 MiB. The WebP case, for example, needs 16384 * 16384 * 3 =
// 805,306,368 bytes as RGB8. Requiring "512 MiB" in each message shows that the budget refused the
// file, not some other check.
TEST(BadInput, HugeDimensionsAreRefusedBeforeAllocating) {
  Bytes bmp = {'B', 'M'};
  fx::put_le32(bmp, 0), fx::put_le32(bmp, 0), fx::put_le32(bmp, 54);
  fx::put_le32(bmp, 40), fx::put_le32(bmp, 100000), fx::put_le32(bmp, 100000);
  fx::put_le16(bmp, 1), fx::put_le16(bmp, 24);
  bmp.resize(54);
  // One directory entry pointing at offset 22. The DIB height of 200000 counts both the colour
  // rows and the mask rows.
  Bytes ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 22, 0, 0, 0};
  fx::put_le32(ico, 40), fx::put_le32(ico, 100000), fx::put_le32(ico, 200000);
  fx::put_le16(ico, 1), fx::put_le16(ico, 32);
  ico.resize(22 + 40);
  Bytes dds = fx::dds_bc(fx::solid(4, 4, fx::kRed), 1);
  std::memcpy(&dds[12], "\xa0\x86\x01\x00\xa0\x86\x01\x00", 8);  // 100000 x 100000
  Bytes ff = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};
  fx::put_be32(ff, 100000), fx::put_be32(ff, 100000);
  Bytes qoi = {'q', 'o', 'i', 'f'};
  fx::put_be32(qoi, 100000), fx::put_be32(qoi, 100000);
  // Four channels, colour space 0, then the QOI end marker: seven zero bytes and a 1.
  qoi.insert(qoi.end(), {4, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  fx::GifFrame dot{0, 0, 1, 1, {fx::kRed, fx::kBlue}, {0}};

  const std::pair<const char*, Bytes> cases[] = {
      {"PNG", png_header(100000, 100000)},
      {"JPEG", jpeg_claiming(65500, 65500)},
      {"GIF", fx::gif(65535, 65535, {dot})},
      {"WebP", webp_lossless_header(16384, 16384)},
      {"BMP", bmp},
      {"ICO", ico},
      {"TIFF", tiff_header(100000, 100000)},
      {"PPM", text("P6\n100000 100000\n255\n")},
      {"PAM", text("P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 4\nMAXVAL 255\nENDHDR\n")},
      {"HDR", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n")},
      {"OpenEXR", exr_header(100000, 100000)},
      {"DDS", dds},
      {"farbfeld", ff},
      {"QOI", qoi},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string e = error_of(bytes);
    EXPECT_TRUE(e.starts_with(kLoad)) << e;
    EXPECT_NE(e.find("512 MiB"), std::string::npos) << e;
  }
}

// One small but real file of each format, with compressed streams where the format has them.
std::vector<std::pair<const char*, Bytes>> samples() {
  const fx::Pixels rgba = fx::quadrants(true), photo = fx::photo(24, 16);
  Bytes idx;
  // Palette indices i * 7 % 16 / 4 stay within 0..3, matching the four-colour palettes.
  for (int i = 0; i < 24 * 16; ++i) idx.push_back(std::uint8_t(i * 7 % 16 / 4));
  const fx::GifFrame frame{0, 0, 24, 16, {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite}, idx, 1};
  std::vector<float> floats(24 * 16 * 4);
  // Values from 0 to 3, so the float formats carry samples above 1.
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = float(i % 13) / 4;
  return {
      {"PNG", fx::png(photo)},
      {"palette PNG", fx::png(24, 16, PNG_COLOR_TYPE_PALETTE, 8, idx, {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite}, {0, 255})},
      {"JPEG", fx::jpeg(photo)},
      {"progressive JPEG", fx::jpeg(photo, 90, false, {}, true)},
      {"GIF", fx::gif(24, 16, {frame, frame})},
      {"WebP", fx::webp_lossless(photo)},
      {"animated WebP", fx::webp_animated({rgba, rgba})},
      {"BMP", fx::bmp24(photo)},
      {"RLE8 BMP", fx::bmp_palette(fx::quadrants(false), 8, true)},
      {"ICO", fx::ico_dib(rgba)},
      {"TIFF", fx::tiff({.w = 24, .h = 16, .compression = 8, .data = photo.data})},
      {"PPM", fx::pnm(photo, '6')},
      {"plain PPM", fx::pnm(photo, '3')},
      {"HDR", fx::hdr(24, 16, floats, true)},
      {"OpenEXR", fx::exr(24, 16, floats, true)},
      {"DDS", fx::dds_bc(rgba, 3)},
      {"farbfeld", fx::farbfeld(rgba)},
      {"QOI", fx::qoi(photo)},
  };
}

// An error passes only with the load prefix or that exact encoder message. Output passes only if
// it is longer than the 12-byte RIFF/size/WEBP header and starts with "RIFF".
bool acceptable(const Result<std::vector<std::uint8_t>>& r) {
  if (const auto* e = std::get_if<std::string>(&r)) {
    return e->starts_with(kLoad) || *e == "Error al inicializar codificador WebP: Unimplemented";
  }
  const auto& out = std::get<std::vector<std::uint8_t>>(r);
  return out.size() > 12 && std::memcmp(out.data(), "RIFF", 4) == 0;
}

TEST(BadInput, TruncatedFilesFailCleanly) {
  for (const auto& [name, bytes] : samples()) {
    SCOPED_TRACE(name);
    // Every prefix from empty up to one byte short of the whole file.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
      const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(len));
      const auto r = compress_to_webp(cut, 0.7f, 64);
      ASSERT_TRUE(acceptable(r)) << "cut at " << len;
      // With half the file gone, pixel data is missing: this must not pass as an image.
      if (len <= bytes.size() / 2) {
        const auto* e = std::get_if<std::string>(&r);
        ASSERT_TRUE(e && e->starts_with(kLoad)) << "cut at " << len << " of " << bytes.size();
      }
    }
  }
}

TEST(BadInput, CorruptedFilesFailCleanly) {
  // xorshift32 with a fixed non-zero seed, so each corrupted input is the same on every run and a
  // failing round can be reproduced.
  std::uint32_t state = 2463534242u;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return state;
  };
  for (const auto& [name, bytes] : samples()) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 300; ++round) {
      Bytes bad = bytes;
      // Flips one to four bytes per round; XOR with 1..255 ensures each chosen byte really
      // changes.
      const int flips = 1 + int(next() % 4);
      for (int i = 0; i < flips; ++i) bad[next() % bad.size()] ^= std::uint8_t(1 + next() % 255);
      ASSERT_TRUE(acceptable(compress_to_webp(bad, 0.7f, 64))) << "round " << round;
    }
  }
}

// Checks the exact messages: a truncated stream must be reported, not decoded with the missing
// pixels left zero.
TEST(BadInput, StreamsThatEndEarlyAreNotPaddedIntoImages) {
  const Bytes jpeg = fx::jpeg(fx::photo(64, 64));
  const Bytes progressive = fx::jpeg(fx::photo(64, 64), 90, false, {}, true);
  const Bytes qoi = fx::qoi(fx::photo(32, 32));
  EXPECT_EQ(error_of(Bytes(jpeg.begin(), jpeg.end() - 200)), kLoad + "JPEG data ends early");
  EXPECT_EQ(error_of(Bytes(progressive.begin(), progressive.end() - 40)), kLoad + "JPEG data ends early");
  EXPECT_EQ(error_of(Bytes(qoi.begin(), qoi.end() - 1)), kLoad + "QOI data ends early");
  // Only the end markers missing: every pixel is there, so these decode.
  EXPECT_EQ(error_of(Bytes(jpeg.begin(), jpeg.end() - 2)), "");
  const Bytes png = fx::png(fx::photo(16, 16));
  // The last 12 bytes are the IEND chunk (length, type, CRC, no data), so every pixel is still
  // present.
  EXPECT_EQ(error_of(Bytes(png.begin(), png.end() - 12)), "") << "PNG without IEND";
}

}  // namespace
}  // namespace vemra::commands
