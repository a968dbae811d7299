// Each decoder reports the true layout and exact pixels of its format.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <functional>

#include "decode.hpp"
#include "fixtures.hpp"

namespace vemra::commands {
namespace {

using fx::Bytes;

// Colour under alpha 0 is invisible and encoders may drop it: compare it as black.
Bytes visible(Bytes px, Layout layout) {
  // Only RGBA8 is normalised. For example, {10,20,30,0} becomes {0,0,0,0}, so decoders that keep
  // hidden colour and decoders that drop it compare equal.
  if (layout != Layout::RGBA8) return px;
  // i + 3 < size stops before a trailing partial pixel, so a length that is not a multiple of 4 is
  // never read past its end.
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i + 3] == 0) px[i] = px[i + 1] = px[i + 2] = 0;
  }
  return px;
}

Bytes bytes_of(const Image& img) {
  // Copies size_bytes() from the decoded buffer and applies the same alpha-0 blackout that check
  // applies to the expected side.
  return visible(Bytes(img.pixels.get(), img.pixels.get() + img.size_bytes()), img.layout);
}

// Copies the first three bytes of each source pixel and appends the alpha returned for that
// pixel's (x, y), giving a 4-channel image.
fx::Pixels with_alpha_of(const fx::Pixels& rgb, std::function<std::uint8_t(std::uint32_t, std::uint32_t)> alpha) {
  fx::Pixels p{rgb.w, rgb.h, 4, {}};
  for (std::uint32_t y = 0; y < rgb.h; ++y) {
    for (std::uint32_t x = 0; x < rgb.w; ++x) {
      p.data.insert(p.data.end(), rgb.at(x, y), rgb.at(x, y) + 3);
      p.data.push_back(alpha(x, y));
    }
  }
  return p;
}

fx::Pixels grey_of(const fx::Pixels& p) {
  fx::Pixels g{p.w, p.h, 1, {}};
  // Uses each pixel's first channel as the grey value rather than a luminance mix, so the expected
  // grey always equals the source's first channel.
  for (std::size_t i = 0; i < std::size_t{p.w} * p.h; ++i) g.data.push_back(p.data[i * p.n]);
  return g;
}

// One decoding check: the file bytes, the layout decode_image must report, and the expected 8-bit
// pixels.
struct Case {
  const char* name;
  Bytes bytes;
  Layout layout;
  Bytes pixels;  // expected 8-bit pixels; empty when checked separately
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Image img;
  try {
    img = decode_image(c.bytes);
  } catch (const DecodeError& e) {
    // FAIL returns from check, so no comparison runs against a default-constructed Image.
    FAIL() << "decode failed: " << e.what();
  }
  // Layouts are compared by their names, so a mismatch prints readable text.
  EXPECT_EQ(layout_name(img.layout), std::string(layout_name(c.layout)));
  if (!c.pixels.empty()) {
    // Both sides pass through visible, so colour under alpha 0 is ignored on each.
    EXPECT_EQ(bytes_of(img), visible(c.pixels, c.layout));
  }
}

TEST(Decode, PngKeepsGreyAndDepthAndExpandsPalettes) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  Bytes idx;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) idx.push_back(std::uint8_t((y >= 4) * 2 + (x >= 4)));
  }
  const std::vector<fx::Rgb> pal = {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite};
  Bytes rgb16;
  // The file stores 16-bit samples big-endian: each 8-bit value v becomes the bytes {v, 0x12}.
  for (std::uint8_t v : rgb.data) rgb16.insert(rgb16.end(), {v, 0x12});  // big-endian in the file
  Bytes rgb16_native;
  // The decoder must return host-order samples, so this buffer stores v<<8 | 0x12 in memory order.
  // For example, v = 0xFF gives 0xFF12, laid out as {0x12, 0xFF} on a little-endian machine.
  for (std::uint8_t v : rgb.data) {
    const std::uint16_t s = std::uint16_t(v << 8 | 0x12);
    rgb16_native.insert(rgb16_native.end(), reinterpret_cast<const std::uint8_t*>(&s),
                         reinterpret_cast<const std::uint8_t*>(&s) + 2);
  }
  // Palettes expand to RGB8, or to RGBA8 when a transparency list is present. The 1-bit byte 0x80
  // sets only its top bit, so pixel 0 scales to 255 and pixel 1 is 0, and the unused low bits are
  // padding.
  const Case cases[] = {
      {"RGB", fx::png(rgb), Layout::RGB8, rgb.data},
      {"RGBA", fx::png(rgba), Layout::RGBA8, rgba.data},
      {"palette", fx::png(8, 8, PNG_COLOR_TYPE_PALETTE, 8, idx, pal), Layout::RGB8, rgb.data},
      {"palette with tRNS", fx::png(8, 8, PNG_COLOR_TYPE_PALETTE, 8, idx, pal, {255, 255, 0, 255}), Layout::RGBA8, rgba.data},
      {"grey", fx::png(grey_of(rgb)), Layout::Grey8, grey_of(rgb).data},
      {"1-bit grey", fx::png(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), Layout::Grey8, {255, 0}},
      {"grey+alpha", fx::png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 30, 40}), Layout::GreyA8, {10, 20, 30, 40}},
      {"16-bit RGB", fx::png(8, 8, PNG_COLOR_TYPE_RGB, 16, rgb16), Layout::RGB16, rgb16_native},
  };
  for (const auto& c : cases) check(c);
}

TEST(Decode, JpegGreyStaysGreyAndCmykBecomesRgb) {
  const fx::Pixels grey = grey_of(fx::quadrants(false));
  // Lossy grey is checked only for staying Grey8, because exact pixels are not predictable.
  check({"grey", fx::jpeg(grey, 100), Layout::Grey8, {}});
  // Adobe CMYK stores inverted ink: 0 means full ink. Full cyan is R=0, G=B=255.
  fx::Pixels cmyk{8, 8, 4, {}};
  for (int i = 0; i < 64; ++i) cmyk.data.insert(cmyk.data.end(), {0, 255, 255, 255});
  // The four-channel input must come back as RGB8. The first pixel is checked to within ±3 of
  // cyan.
  const Image img = decode_image(fx::jpeg(cmyk, 100, true));
  ASSERT_EQ(img.layout, Layout::RGB8);
  EXPECT_NEAR(img.pixels[0], 0, 3);
  EXPECT_NEAR(img.pixels[1], 255, 3);
  EXPECT_NEAR(img.pixels[2], 255, 3);
  // A second JPEG, built with the last fixture flag set, is checked only for width and layout,
  // because photo pixels change under lossy coding.
  const Image progressive = decode_image(fx::jpeg(fx::photo(40, 30), 90, false, {}, true));
  EXPECT_EQ(progressive.width, 40u);
  EXPECT_EQ(progressive.layout, Layout::RGB8);
}

TEST(Decode, GifTakesTheFirstFrameOnItsScreen) {
  const std::vector<fx::Rgb> pal = {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite};
  Bytes idx;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) idx.push_back(std::uint8_t((y >= 4) * 2 + (x >= 4)));
  }
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  // The frame fields used here are left, top, width, height, palette and indices.
  const fx::GifFrame full{0, 0, 8, 8, pal, idx};
  fx::GifFrame interlaced = full;
  interlaced.interlace = true;
  fx::GifFrame transparent = full;
  transparent.transparent = 2;
  // Filled entirely with index 3. If the decoder returned or composited this frame, every pixel
  // would be white instead of the quadrants.
  const fx::GifFrame second{0, 0, 8, 8, pal, Bytes(64, 3)};
  // A 2x2 frame at (1,1) on a 4x3 screen: the rest of the screen is transparent.
  const fx::GifFrame small{1, 1, 2, 2, pal, {0, 1, 2, 3}};
  // The expected 4x3 RGBA screen starts all zero, that is transparent black. put writes one opaque
  // pixel with a row stride of 4 pixels: (2,1) starts at byte (1*4+2)*4 = 24.
  Bytes small_expected(4 * 3 * 4, 0);
  auto put = [&](int x, int y, fx::Rgb c) {
    std::copy(c.begin(), c.end(), &small_expected[(y * 4 + x) * 4]);
    small_expected[(y * 4 + x) * 4 + 3] = 255;
  };
  put(1, 1, fx::kRed), put(2, 1, fx::kGreen), put(1, 2, fx::kBlue), put(2, 2, fx::kWhite);
  // A frame that does not cover the screen forces RGBA8 even with no transparent index, because
  // the uncovered area has no colour.
  const Case cases[] = {
      {"plain", fx::gif(8, 8, {full}), Layout::RGB8, rgb.data},
      {"interlaced", fx::gif(8, 8, {interlaced}), Layout::RGB8, rgb.data},
      {"transparent colour", fx::gif(8, 8, {transparent}), Layout::RGBA8, rgba.data},
      {"animated: first frame only", fx::gif(8, 8, {full, second}), Layout::RGB8, rgb.data},
      {"frame smaller than the screen", fx::gif(4, 3, {small}), Layout::RGBA8, small_expected},
  };
  for (const auto& c : cases) check(c);
}

TEST(Decode, WebpStillAndAnimated) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  const fx::Pixels blue = with_alpha_of(fx::solid(8, 8, fx::kBlue), [](auto, auto) { return 255; });
  // The animated file holds the quadrants and then solid blue. Only the first frame may come back.
  const Case cases[] = {
      {"lossless RGB", fx::webp_lossless(rgb), Layout::RGB8, rgb.data},
      {"lossless RGBA", fx::webp_lossless(rgba), Layout::RGBA8, rgba.data},
      {"animated: first frame", fx::webp_animated({rgba, blue}), Layout::RGBA8, rgba.data},
  };
  for (const auto& c : cases) check(c);
}

TEST(Decode, BmpAndIcoVariants) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  // Odd width exercises row padding and half-filled RLE4 bytes.
  fx::Pixels odd = fx::solid(5, 3, fx::kWhite);
  std::copy(fx::kRed.begin(), fx::kRed.end(), odd.at(0, 0));
  std::copy(fx::kBlue.begin(), fx::kBlue.end(), odd.at(4, 2));
  // Expected result for the 24-bit ICO: with no alpha channel, only the AND mask can make the x >=
  // 4 half transparent.
  const fx::Pixels right_half_clear = with_alpha_of(rgb, [](std::uint32_t x, auto) { return x >= 4 ? 0 : 255; });
  // 9 pixels at 1 bit per pixel fill two bytes per row, so the decoder must skip the padding bits
  // at the end of each row.
  const Case cases[] = {
      {"24-bit", fx::bmp24(rgb), Layout::RGB8, rgb.data},
      {"24-bit odd width", fx::bmp24(odd), Layout::RGB8, odd.data},
      {"32-bit top-down with alpha mask", fx::bmp32_alpha(rgba), Layout::RGBA8, rgba.data},
      {"16-bit 565", fx::bmp565(rgb), Layout::RGB8, rgb.data},
      {"1-bit", fx::bmp_palette(fx::solid(9, 2, fx::kBlue), 1, false), Layout::RGB8, fx::solid(9, 2, fx::kBlue).data},
      {"4-bit odd width", fx::bmp_palette(odd, 4, false), Layout::RGB8, odd.data},
      {"8-bit", fx::bmp_palette(rgb, 8, false), Layout::RGB8, rgb.data},
      {"RLE8", fx::bmp_palette(odd, 8, true), Layout::RGB8, odd.data},
      {"RLE4", fx::bmp_palette(odd, 4, true), Layout::RGB8, odd.data},
      {"ICO 32-bit", fx::ico_dib(rgba), Layout::RGBA8, rgba.data},
      {"ICO 24-bit with AND mask", fx::ico_dib(rgb), Layout::RGBA8, right_half_clear.data},
      {"ICO holding a PNG", fx::ico_png(rgba), Layout::RGBA8, rgba.data},
  };
  for (const auto& c : cases) check(c);
}

TEST(Decode, TiffVariants) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  // With 16x16 tiles, 20x18 leaves partial edge tiles 4 pixels wide and 2 pixels high, which must
  // be cropped. i*7 wraps modulo 256, so neighbouring samples differ.
  fx::Pixels big{20, 18, 3, {}};  // more than one 16x16 tile each way
  for (std::uint32_t i = 0; i < 20 * 18 * 3; ++i) big.data.push_back(std::uint8_t(i * 7));
  Bytes planar;
  // Planar order stores all 64 samples of channel 0, then channel 1, and so on. The decoder must
  // interleave them back into RGBA.
  for (unsigned c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < 64; ++i) planar.push_back(rgba.data[i * 4 + c]);
  }
  const Bytes grey = grey_of(rgb).data;
  Bytes inverted;
  for (auto v : grey) inverted.push_back(std::uint8_t(255 - v));
  Bytes cmyk;  // TIFF CMYK is plain ink amounts: pure cyan
  for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 0});
  Bytes cyan;
  for (int i = 0; i < 64; ++i) cyan.insert(cyan.end(), {0, 255, 255});
  // The colormap holds 16 reds, then 16 greens, then 16 blues (one entry per 4-bit index). The
  // value 0xFFFF must scale to 255.
  std::vector<std::uint16_t> colormap(3 * 16, 0);
  colormap[1] = 0xFFFF;           // index 1: red
  colormap[16 + 2] = 0xFFFF;      // index 2: green
  // The high nibble comes first, so each byte yields index 1 and then index 2. 16 bytes cover 32
  // pixels.
  Bytes nibbles(4 * 8 / 2, 0x12);  // 8x4 of indices 1,2,1,2,...
  Bytes red_green;
  for (int i = 0; i < 32; ++i) {
    const fx::Rgb c = i % 2 ? fx::kGreen : fx::kRed;
    red_green.insert(red_green.end(), c.begin(), c.end());
  }
  // Every byte is 0x34, so each sample reads 0x3434 in either byte order and the expected buffer
  // does not depend on endianness.
  Bytes grey16(8 * 8 * 2, 0x34);
  // Min-is-white stores 255 - v, and the decoder must invert it back. The 3-bit expectations are
  // the values 0..7 scaled by 255/7 and rounded: for example, 2 × 36.43 = 72.86 becomes 73.
  const Case cases[] = {
      {"RGB strips", fx::tiff({.w = 8, .h = 8, .data = rgb.data}), Layout::RGB8, rgb.data},
      {"RGB tiles", fx::tiff({.w = 20, .h = 18, .tiled = true, .data = big.data}), Layout::RGB8, big.data},
      {"RGBA planar", fx::tiff({.w = 8, .h = 8, .spp = 4, .planar = true, .extra = 2, .data = planar}), Layout::RGBA8, rgba.data},
      {"RGBA deflate", fx::tiff({.w = 8, .h = 8, .spp = 4, .extra = 2, .compression = COMPRESSION_ADOBE_DEFLATE, .data = rgba.data}),
       Layout::RGBA8, rgba.data},
      {"grey", fx::tiff({.w = 8, .h = 8, .spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .data = grey}), Layout::Grey8, grey},
      {"min-is-white", fx::tiff({.w = 8, .h = 8, .spp = 1, .photometric = PHOTOMETRIC_MINISWHITE, .data = inverted}),
       Layout::Grey8, grey},
      {"16-bit grey", fx::tiff({.w = 8, .h = 8, .spp = 1, .bps = 16, .photometric = PHOTOMETRIC_MINISBLACK, .data = grey16}),
       Layout::Grey16, grey16},
      {"4-bit palette", fx::tiff({.w = 8, .h = 4, .spp = 1, .bps = 4, .photometric = PHOTOMETRIC_PALETTE, .colormap = colormap, .data = nibbles}),
       Layout::RGB8, red_green},
      {"3-bit grey: samples straddle bytes", fx::tiff({.w = 8, .h = 1, .spp = 1, .bps = 3, .photometric = PHOTOMETRIC_MINISBLACK, .data = {0x05, 0x39, 0x77}}),
       Layout::Grey8, {0, 36, 73, 109, 146, 182, 219, 255}},
      {"CMYK", fx::tiff({.w = 8, .h = 8, .spp = 4, .photometric = PHOTOMETRIC_SEPARATED, .data = cmyk}), Layout::RGB8, cyan},
  };
  for (const auto& c : cases) check(c);

  // 0.25 is exact in float. memcpy gives native-order bytes, which RGB32F must reproduce bit for
  // bit.
  std::vector<float> f(8 * 8 * 3, 0.25f);
  Bytes fbytes(f.size() * 4);
  std::memcpy(fbytes.data(), f.data(), fbytes.size());
  check({"float RGB", fx::tiff({.w = 8, .h = 8, .bps = 32, .sample_format = SAMPLEFORMAT_IEEEFP, .data = fbytes}),
         Layout::RGB32F, fbytes});
}

TEST(Decode, PnmFamily) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  const fx::Pixels grey = grey_of(rgb);
  // Black-and-white: red/blue (first channel < 128 counts as black for blue).
  Bytes bw;
  for (std::uint32_t y = 0; y < 8; ++y) {
    // The threshold uses the first channel only, and the P1 and P4 fixtures are expected to match
    // it.
    for (std::uint32_t x = 0; x < 8; ++x) bw.push_back(rgb.at(x, y)[0] < 128 ? 0 : 255);
  }
  Bytes grey_alpha;
  for (std::size_t i = 0; i < 64; ++i) grey_alpha.insert(grey_alpha.end(), {rgba.data[i * 4], rgba.data[i * 4 + 3]});
  // The maxval-15 case expects the original bytes, so the fixture's scaling down and the decoder's
  // scaling up must round-trip for these colours. The 16-bit P6 case checks only the layout.
  const Case cases[] = {
      {"P1", fx::pnm(rgb, '1'), Layout::Grey8, bw},
      {"P2", fx::pnm(rgb, '2'), Layout::Grey8, grey.data},
      {"P3", fx::pnm(rgb, '3'), Layout::RGB8, rgb.data},
      {"P3 maxval 15 is rescaled", fx::pnm(rgb, '3', 15), Layout::RGB8, rgb.data},
      {"P4", fx::pnm(rgb, '4'), Layout::Grey8, bw},
      {"P5", fx::pnm(rgb, '5'), Layout::Grey8, grey.data},
      {"P6", fx::pnm(rgb, '6'), Layout::RGB8, rgb.data},
      {"P6 16-bit", fx::pnm(rgb, '6', 65535), Layout::RGB16, {}},
      {"PAM RGB_ALPHA", fx::pam(rgba, "RGB_ALPHA"), Layout::RGBA8, rgba.data},
      {"PAM GRAYSCALE_ALPHA", fx::pam({8, 8, 2, grey_alpha}, "GRAYSCALE_ALPHA"), Layout::GreyA8, grey_alpha},
  };
  for (const auto& c : cases) check(c);
}

TEST(Decode, FloatAndWideFormats) {
  std::vector<float> rgb(4 * 3 * 3), rgba(4 * 3 * 4);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = 0.5f + float(i % 7);  // exact in RGBE and half
  // Every fourth float is alpha 1.0, and the colour values stay exact at half precision.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 1.0f : 0.5f + float(i % 5);
  auto floats = [](const Image& img) {
    std::vector<float> f(img.size_bytes() / 4);
    std::memcpy(f.data(), img.pixels.get(), img.size_bytes());
    return f;
  };
  for (bool rle : {false, true}) {
    SCOPED_TRACE(rle ? "HDR run-length" : "HDR flat");
    // Run-length rows need a width of at least 8.
    std::vector<float> wide(16 * 2 * 3);
    // The first 48 floats are the whole first row (16 pixels × 3), all 2.0, giving run-length
    // coding a long run. The second row varies.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = i < 48 ? 2.0f : 0.5f + float(i % 3);
    const Image img = decode_image(fx::hdr(16, 2, wide, rle));
    EXPECT_EQ(img.layout, Layout::RGB32F);
    const auto got = floats(img);
    ASSERT_EQ(got.size(), wide.size());
    // RGBE shares one exponent per pixel, so the tolerance is relative: 1/32 of each expected
    // value.
    for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_NEAR(got[i], wide[i], wide[i] / 32) << i;
  }
  // With the flag false the layout must be RGB32F. Pixel 1's red sits at index 3 here and at index
  // 4 in the RGBA source, so alpha must be dropped rather than shifted into place.
  const Image exr_rgb = decode_image(fx::exr(4, 3, rgba, false));
  EXPECT_EQ(exr_rgb.layout, Layout::RGB32F);
  EXPECT_EQ(floats(exr_rgb)[3], rgba[4]);
  const Image exr_rgba = decode_image(fx::exr(4, 3, rgba, true));
  EXPECT_EQ(exr_rgba.layout, Layout::RGBA32F);
  EXPECT_EQ(floats(exr_rgba), rgba);

  const Image ff = decode_image(fx::farbfeld(fx::quadrants(true)));
  EXPECT_EQ(ff.layout, Layout::RGBA16);
  // The decoded samples are read as host-order uint16. The first quadrant pixel must come back as
  // 65535, 0, 0, 65535.
  const auto* s = reinterpret_cast<const std::uint16_t*>(ff.pixels.get());
  EXPECT_EQ((std::vector<std::uint16_t>(s, s + 4)), (std::vector<std::uint16_t>{65535, 0, 0, 65535}));
}

TEST(Decode, DdsAndQoi) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  // DXT1 without alpha still decodes to RGBA8, with alpha 255.
  const fx::Pixels opaque = with_alpha_of(rgb, [](auto, auto) { return 255; });
  // Exact equality is expected even for block compression. Each 4x4 block of the quadrant images
  // holds one flat colour.
  const Case cases[] = {
      {"DXT1 with a punch-through block", fx::dds_bc(rgba, 1), Layout::RGBA8, rgba.data},
      {"DXT3", fx::dds_bc(rgba, 2), Layout::RGBA8, rgba.data},
      {"DXT5", fx::dds_bc(rgba, 3), Layout::RGBA8, rgba.data},
      {"opaque DXT1", fx::dds_bc(rgb, 1), Layout::RGBA8, opaque.data},
      {"uncompressed with masks", fx::dds_rgba(rgba, false), Layout::RGBA8, rgba.data},
      {"DX10 R8G8B8A8", fx::dds_rgba(rgba, true), Layout::RGBA8, rgba.data},
      {"QOI RGB", fx::qoi(rgb), Layout::RGB8, rgb.data},
      {"QOI RGBA", fx::qoi(rgba), Layout::RGBA8, rgba.data},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace vemra::commands
