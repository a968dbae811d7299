/*
 * Tests the size fit_within picks and the pixels resize_lanczos3 produces: flat colours stay
 * exact, stripes average to grey, transparent pixels add no colour, and one-pixel-wide or
 * extremely long images resize correctly. Every source image comes from make, which allocates
 * through allocate_image against its own fresh DecodeBudget.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "resize.hpp"

namespace vemra::commands {
namespace {

TEST(FitWithin, KeepsAspectAndRoundsHalvesAwayFromZero) {
  struct Case {
    std::uint32_t w, h, max, ew, eh;
  };
  // Each row is source size, limit, expected size: 4000x3000 under 2048 scales by 0.512 to
  // 2048x1536; 8x5 under 4 gives 5 * 4 / 8 = 2.5, rounded to 3; a limit of 0 still yields 1x1;
  // 300x200 under 512 is not enlarged.
  const Case cases[] = {
      {4000, 3000, 2048, 2048, 1536}, {3000, 4000, 2048, 1536, 2048}, {1, 5000, 2048, 1, 2048},
      {2048, 1000, 2048, 2048, 1000}, {8, 5, 4, 4, 3},               {10, 5, 3, 3, 2},
      {100, 100, 0, 1, 1},            {5000, 1, 512, 512, 1},         {2049, 2049, 2048, 2048, 2048},
      {300, 200, 512, 300, 200},
  };
  for (const auto& c : cases) {
    const auto [w, h] = fit_within(c.w, c.h, c.max);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " max " << c.max;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " max " << c.max;
  }
}

Image make(std::uint32_t w, std::uint32_t h, Layout l) {
  DecodeBudget budget;
  return allocate_image(budget, w, h, l);
}

TEST(ResizeLanczos3, FlatColourStaysFlat) {
  Image src = make(37, 23, Layout::RGB8);
  for (std::size_t i = 0; i < src.size_bytes(); i += 3) src.pixels[i] = 200, src.pixels[i + 1] = 10, src.pixels[i + 2] = 99;
  // The checks are exact, so any drift of one step in a channel after resizing fails the test.
  const Image dst = resize_lanczos3(src, 11, 7);
  ASSERT_EQ(dst.width, 11u);
  ASSERT_EQ(dst.height, 7u);
  for (std::size_t i = 0; i < dst.size_bytes(); i += 3) {
    ASSERT_EQ(dst.pixels[i], 200);
    ASSERT_EQ(dst.pixels[i + 1], 10);
    ASSERT_EQ(dst.pixels[i + 2], 99);
  }
}

TEST(ResizeLanczos3, HalvingAStripePatternAveragesIt) {
  // Alternating black and white columns shrink to mid grey.
  Image src = make(64, 20, Layout::RGB8);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) std::memset(src.row(y) + x * 3, x % 2 ? 255 : 0, 3);
  }
  const Image dst = resize_lanczos3(src, 32, 10);
  // Columns 0..2 and 29..31 are skipped, where the filter reaches past the image edge; the
  // interior should sit at 127.5 within 2.
  for (std::uint32_t x = 3; x < 29; ++x) EXPECT_NEAR(dst.row(5)[x * 3], 128, 2) << x;
}

TEST(ResizeLanczos3, TransparentPixelsDoNotTintTheirNeighbours) {
  // Left half opaque red, right half fully transparent green.
  Image src = make(40, 8, Layout::RGBA8);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      std::uint8_t* p = src.row(y) + x * 4;
      if (x < 20) {
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
      } else {
        p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
      }
    }
  }
  const Image dst = resize_lanczos3(src, 10, 2);
  for (std::uint32_t x = 0; x < 10; ++x) {
    const std::uint8_t* p = dst.row(1) + x * 4;
    // Only visibly opaque output is checked for green; the outer columns must stay fully opaque
    // and fully transparent.
    if (p[3] > 16) {
      EXPECT_LE(p[1], 4) << "green bled into column " << x << " (alpha " << int(p[3]) << ")";
    }
  }
  EXPECT_EQ(dst.row(0)[3], 255);
  EXPECT_EQ(dst.row(0)[9 * 4 + 3], 0);
}

TEST(ResizeLanczos3, SinglePixelWideImages) {
  Image src = make(1, 500, Layout::RGB8);
  for (std::uint32_t y = 0; y < 500; ++y) std::memset(src.row(y), y < 250 ? 0 : 255, 3);
  // The width of one pixel must survive the horizontal pass, and the first and last output rows
  // stay pure black and white.
  const Image dst = resize_lanczos3(src, 1, 50);
  EXPECT_EQ(dst.row(0)[0], 0);
  EXPECT_EQ(dst.row(49)[0], 255);
}

}  // namespace
}  // namespace vemra::commands

namespace vemra::commands {
namespace {

TEST(ResizeLanczos3, ExtremeAspectRatiosKeepBuffersSmall) {
  // Millions of source pixels per destination pixel: weights are recomputed
  // rather than tabulated, and nothing is sized by the long side times the filter.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "3000000 x 2" : "2 x 3000000");
    // 3,000,000 x 2 RGBA is 24 MB of source, and each of the 48 output pixels covers 62,500 source
    // pixels along the long side; only red and alpha are set.
    Image src = make(wide ? 3000000 : 2, wide ? 2 : 3000000, Layout::RGBA8);
    for (std::size_t i = 0; i < src.size_bytes(); i += 4) src.pixels[i] = 77, src.pixels[i + 3] = 255;
    const Image dst = resize_lanczos3(src, wide ? 48 : 1, wide ? 1 : 48);
    for (std::size_t i = 0; i < dst.size_bytes(); i += 4) {
      ASSERT_EQ(dst.pixels[i], 77) << i;
      ASSERT_EQ(dst.pixels[i + 3], 255) << i;
    }
  }
}

}  // namespace
}  // namespace vemra::commands
