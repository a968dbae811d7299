// compress_to_webp end to end: sizes, layouts, alpha, quality, formats.
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <cmath>
#include <functional>
#include <thread>

#include "commands.hpp"
#include "fixtures.hpp"

namespace vemra::commands {
namespace {

using fx::Bytes;

// The exact error text compress_to_webp returns for images that decode but whose pixel layout it
// cannot encode. LayoutsOtherThan8BitRgbOrRgbaAreRefused compares against it verbatim, so any
// change to the command's wording must also be made here.
const std::string kUnimplemented = "Error al inicializar codificador WebP: Unimplemented";

// Unwraps a successful Result. On an error string it records a non-fatal gtest failure and returns
// empty bytes, so the calling test keeps running and reports its own checks.
Bytes ok(const Result<std::vector<std::uint8_t>>& r) {
  if (const auto* err = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << "unexpected error: " << *err;
    return {};
  }
  return std::get<std::vector<std::uint8_t>>(r);
}

// The mirror of ok: it returns the error text. On an unexpected success it records a failure with
// the byte count and returns an empty string, which then fails both the starts_with and the
// equality checks that use it.
std::string error(const Result<std::vector<std::uint8_t>>& r) {
  if (const auto* err = std::get_if<std::string>(&r)) return *err;
  ADD_FAILURE() << "expected an error, got " << std::get<0>(r).size() << " bytes";
  return {};
}

// What libwebp itself produces for these pixels with default settings at `quality`.
Bytes reference_webp(const fx::Pixels& p, float quality) {
  // Builds the expected output directly from libwebp, so the tests can demand byte-for-byte
  // equality with compress_to_webp rather than a visual match. Only quality is changed from the
  // WebPConfigInit defaults.
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = quality;
  WebPPicture pic;
  WebPPictureInit(&pic);
  pic.use_argb = 1;
  pic.width = int(p.w);
  pic.height = int(p.h);
  // Only n == 4 is imported as RGBA with a stride of w*4. Any other channel count is read as
  // packed RGB with a stride of w*3.
  if (p.n == 4) {
    WebPPictureImportRGBA(&pic, p.data.data(), int(p.w * 4));
  } else {
    WebPPictureImportRGB(&pic, p.data.data(), int(p.w * 3));
  }
  // The memory writer collects the encoded stream and owns w.mem until WebPMemoryWriterClear, so
  // out must copy the bytes before the clear.
  WebPMemoryWriter w;
  WebPMemoryWriterInit(&w);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &w;
  // EXPECT rather than ASSERT: a failed encode still returns whatever was written, and the
  // comparison in the calling test then fails on the mismatch.
  EXPECT_TRUE(WebPEncode(&config, &pic));
  Bytes out(w.mem, w.mem + w.size);
  WebPMemoryWriterClear(&w);
  WebPPictureFree(&pic);
  return out;
}

TEST(CompressToWebp, ShrinksOnlyWhatExceedsMaxDim) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    std::uint32_t max_dim;
    int w, h;
  };
  // Only an image whose longer side exceeds max_dim is shrunk, and the aspect ratio is kept. For
  // example, 4000x3000 at 2048 scales by 0.512 to 2048x1536. 8x5 at 4 scales by 0.5, and 2.5
  // becomes 3. For 1x5000 the narrow side must stay 1 rather than round to 0.
  const Case cases[] = {
      {"4000x3000 JPEG", [] { return fx::jpeg(fx::photo(4000, 3000), 90); }, 2048, 2048, 1536},
      {"3000x4000 JPEG", [] { return fx::jpeg(fx::photo(3000, 4000), 90); }, 2048, 1536, 2048},
      {"1x5000 PNG: the narrow side stays 1", [] { return fx::png(fx::photo(1, 5000)); }, 2048, 1, 2048},
      {"8x5 to 4: 2.5 rounds up", [] { return fx::png(fx::photo(8, 5)); }, 4, 4, 3},
      {"longer side equal to maxDim", [] { return fx::png(fx::photo(2048, 1000)); }, 2048, 2048, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the decoded dimensions are compared here. Quality just has to be valid.
    const auto out = fx::read_webp(ok(compress_to_webp(c.make(), 0.7f, c.max_dim)));
    EXPECT_EQ(out.w, c.w);
    EXPECT_EQ(out.h, c.h);
  }
}

TEST(CompressToWebp, ImageWithinMaxDimIsEncodedWithoutResampling) {
  const fx::Pixels p = fx::photo(2048, 1000);
  // The output must equal libwebp encoding the unmodified pixels, which shows that a longer side
  // equal to max_dim takes the no-resize path.
  EXPECT_EQ(ok(compress_to_webp(fx::png(p), 0.7f, 2048)), reference_webp(p, 70));
}

TEST(CompressToWebp, QualityIsScaledTo100WithDefaultSettings) {
  const fx::Pixels p = fx::photo(96, 64);
  const Bytes png = fx::png(p);
  // The 0..1 quality argument maps onto libwebp's 0..100 scale: 0.85 must match reference quality
  // 85, and 0.7 must match quality 70.
  EXPECT_EQ(ok(compress_to_webp(png, 0.85f, 2048)), reference_webp(p, 85));
  EXPECT_EQ(ok(compress_to_webp(png, 0.7f, 2048)), reference_webp(p, 70));
  // Guards the test itself. If the two reference encodings were identical, the two equalities
  // above could not tell the qualities apart.
  EXPECT_NE(reference_webp(p, 85), reference_webp(p, 70));
}

TEST(CompressToWebp, QualityOutsideZeroToOneIsAnErrorNotAHang) {
  const Bytes png = fx::png(fx::photo(16, 16));
  // NaN fails every ordered comparison, so it is listed next to the plain out-of-range values and
  // infinity. Each one must return an error with the encoding-error prefix.
  for (float q : {-0.1f, 1.5f, std::nanf(""), INFINITY}) {
    SCOPED_TRACE(q);
    EXPECT_TRUE(error(compress_to_webp(png, q, 2048)).starts_with("Error al codificar WebP: "));
  }
}

TEST(CompressToWebp, LayoutsOtherThan8BitRgbOrRgbaAreRefused) {
  // Each buffer is sized for 8x8 in its layout: one byte per grey pixel, two for grey+alpha, and
  // six for 16-bit RGB. The 1-bit buffer has one packed byte per row, 8 bytes in all.
  const Bytes grey8(8 * 8, 90), grey_alpha(8 * 8 * 2, 200), rgb16(8 * 8 * 6, 7), packed1(8, 0x5A);
  const std::vector<float> floats(8 * 8 * 4, 0.5f);
  fx::Pixels grey_px{8, 8, 1, grey8};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Every case decodes to something other than 8-bit RGB or RGBA: grey, grey+alpha, 16-bit or
  // floating point. Each must give kUnimplemented exactly.
  const Case cases[] = {
      {"grey PNG", fx::png(8, 8, PNG_COLOR_TYPE_GRAY, 8, grey8)},
      {"1-bit grey PNG", fx::png(8, 8, PNG_COLOR_TYPE_GRAY, 1, packed1)},
      {"grey+alpha PNG", fx::png(8, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 8, grey_alpha)},
      {"16-bit RGB PNG", fx::png(8, 8, PNG_COLOR_TYPE_RGB, 16, rgb16)},
      {"grey JPEG", fx::jpeg(grey_px)},
      {"16-bit TIFF", fx::tiff({.w = 8, .h = 8, .spp = 3, .bps = 16, .data = rgb16})},
      {"Radiance HDR", fx::hdr(8, 8, std::vector<float>(8 * 8 * 3, 0.5f), false)},
      {"OpenEXR", fx::exr(8, 8, floats, true)},
      {"farbfeld", fx::farbfeld(fx::quadrants(true))},
      {"PGM", fx::pnm(fx::quadrants(false), '5')},
      {"16-bit PPM", fx::pnm(fx::quadrants(false), '6', 1023)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error(compress_to_webp(c.bytes, 0.7f, 2048)), kUnimplemented);
    // With max_dim 4 the 8x8 inputs exceed the limit, so the layout must be refused on the resize
    // path as well.
    EXPECT_EQ(error(compress_to_webp(c.bytes, 0.7f, 4)), kUnimplemented) << "also when a resize is due";
  }
}

// Checks the four 8x8 quadrant colours (and alpha) survive lossy encoding.
void expect_quadrants(const fx::WebPFile& f, bool alpha, int tolerance = 24) {
  // ASSERT ends the helper on a size mismatch, so f.at below never reads outside an 8x8 image.
  ASSERT_EQ(f.w, 8);
  ASSERT_EQ(f.h, 8);
  const struct {
    int x, y;
    fx::Rgb c;
    int a;
  } spots[] = {{1, 1, fx::kRed, 255}, {6, 1, fx::kGreen, 255}, {1, 6, fx::kBlue, alpha ? 0 : 255}, {6, 6, fx::kWhite, 255}};
  for (const auto& s : spots) {
    const std::uint8_t* px = f.at(s.x, s.y);
    SCOPED_TRACE(testing::Message() << "pixel " << s.x << "," << s.y);
    // Alpha is compared exactly. Colour is skipped under alpha 0 and otherwise may drift by up to
    // tolerance (24 by default) per channel.
    EXPECT_EQ(px[3], s.a);
    if (s.a == 0) continue;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], s.c[static_cast<std::size_t>(c)], tolerance) << "channel " << c;
  }
}

TEST(CompressToWebp, EveryEncodableFormatComesThrough) {
  const fx::Pixels rgb = fx::quadrants(false), rgba = fx::quadrants(true);
  Bytes idx;
  for (std::uint32_t y = 0; y < 8; ++y) {
    // y >= 4 adds 2 and x >= 4 adds 1, so the quadrants take palette indices 0..3 in reading
    // order, matching the quadrant layout used everywhere else.
    for (std::uint32_t x = 0; x < 8; ++x) idx.push_back(std::uint8_t((y >= 4) * 2 + (x >= 4)));
  }
  // The case below expects the blue quadrant (index 2) of this frame to come out transparent.
  fx::GifFrame frame{0, 0, 8, 8, {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite}, idx, 2, true};
  struct Case {
    const char* name;
    Bytes bytes;
    bool alpha;
  };
  const Case cases[] = {
      {"PNG", fx::png(rgb), false},
      {"PNG with alpha", fx::png(rgba), true},
      {"JPEG", fx::jpeg(rgb, 100), false},
      {"GIF with a transparent colour", fx::gif(8, 8, {frame}), true},
      {"WebP", fx::webp_lossless(rgba), true},
      {"BMP", fx::bmp24(rgb), false},
      {"ICO", fx::ico_dib(rgba), true},
      {"TIFF", fx::tiff({.w = 8, .h = 8, .data = rgb.data}), false},
      {"TIFF with JPEG-coded YCbCr", fx::tiff({.w = 8, .h = 8, .photometric = 6, .compression = 7, .data = rgb.data}), false},
      {"PPM", fx::pnm(rgb, '6'), false},
      {"PAM", fx::pam(rgba, "RGB_ALPHA"), true},
      {"DDS", fx::dds_bc(rgba, 3), true},
      {"QOI", fx::qoi(rgba), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Quality 1.0 keeps lossy drift within the tolerance of expect_quadrants. Every listed format
    // must decode and encode without error.
    const auto f = fx::read_webp(ok(compress_to_webp(c.bytes, 1.0f, 2048)));
    expect_quadrants(f, c.alpha);
  }
}

TEST(CompressToWebp, TransparencyTravelsAsAnAlphaChunk) {
  // Palette PNG whose third entry (blue) is fully transparent.
  Bytes idx;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) idx.push_back(std::uint8_t((y >= 4) * 2 + (x >= 4)));
  }
  const Bytes palette_png =
      fx::png(8, 8, PNG_COLOR_TYPE_PALETTE, 8, idx, {fx::kRed, fx::kGreen, fx::kBlue, fx::kWhite}, {255, 255, 0, 255});
  const auto f = fx::read_webp(ok(compress_to_webp(palette_png, 0.85f, 2048)));
  // Transparency needs the extended container: a VP8X header, an ALPH chunk with the alpha plane,
  // then the lossy VP8 bitstream, in exactly that order.
  EXPECT_EQ(f.chunks, (std::vector<std::string>{"VP8X", "ALPH", "VP8 "}));
  expect_quadrants(f, true);

  const auto opaque = fx::read_webp(ok(compress_to_webp(fx::png(fx::quadrants(false)), 0.85f, 2048)));
  // A fully opaque input must produce only the simple lossy chunk, with no VP8X or ALPH.
  EXPECT_EQ(opaque.chunks, (std::vector<std::string>{"VP8 "}));
}

TEST(CompressToWebp, IgnoresExifOrientationAndCarriesNoMetadata) {
  // APP1 "Exif" with a little-endian TIFF block holding Orientation = 6 (rotate 90°).
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                      0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  // 16x8, red on the left half and blue on the right. A 90° rotation would give 8x16 with the
  // colours moved, so the size and both halves show that the orientation was ignored.
  fx::Pixels wide = fx::solid(16, 8, fx::kRed);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 8; x < 16; ++x) std::copy(fx::kBlue.begin(), fx::kBlue.end(), wide.at(x, y));
  }
  const Bytes jpeg = fx::jpeg(wide, 100, false, exif);
  const auto f = fx::read_webp(ok(compress_to_webp(jpeg, 1.0f, 2048)));
  EXPECT_EQ(f.w, 16);
  EXPECT_EQ(f.h, 8);
  EXPECT_GT(f.at(2, 4)[0], 200) << "left half stays red";
  EXPECT_GT(f.at(13, 4)[2], 200) << "right half stays blue";
  // A lone "VP8 " chunk also shows that the Exif block is not carried into the output.
  EXPECT_EQ(f.chunks, (std::vector<std::string>{"VP8 "}));
}

TEST(CompressToWebp, ConcurrentCallsMatchSequentialOnes) {
  // The inputs mix ones that encode with ones expected to fail (floating-point EXR, a non-image
  // signature), so error paths are compared across threads too.
  const std::vector<Bytes> inputs = {
      fx::jpeg(fx::photo(300, 200)), fx::png(fx::photo(200, 300)), fx::tiff({.w = 8, .h = 8, .data = fx::quadrants(false).data}),
      fx::webp_lossless(fx::photo(120, 90)), fx::gif(4, 4, {{0, 0, 4, 4, {fx::kRed, fx::kBlue}, Bytes(16, 1)}}),
      fx::exr(8, 8, std::vector<float>(8 * 8 * 4, 0.5f), true), Bytes{'%', 'P', 'D', 'F'},
  };
  std::vector<Result<std::vector<std::uint8_t>>> sequential;
  for (const auto& in : inputs) sequential.push_back(compress_to_webp(in, 0.7f, 128));
  // Pre-sized so that each thread writes only its own slot. No two threads touch the same element.
  std::vector<Result<std::vector<std::uint8_t>>> parallel(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    threads.emplace_back([&, i] {
      // Only the last round's result is kept. The repeated rounds add more overlapping calls.
      for (int round = 0; round < 3; ++round) parallel[i] = compress_to_webp(inputs[i], 0.7f, 128);
    });
  }
  for (auto& t : threads) t.join();
  // Results compare as variants: encoded bytes must match exactly, and error texts must be
  // identical.
  EXPECT_EQ(parallel, sequential);
}

}  // namespace
}  // namespace vemra::commands
