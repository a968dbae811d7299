#include "resize.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace vemra::commands {

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim) {
  if (width <= max_dim && height <= max_dim) return {width, height};
  const double ratio = std::min(double(max_dim) / width, double(max_dim) / height);
  auto side = [&](std::uint32_t v) {
    const double r = std::round(v * ratio);  // halves away from zero
    return r < 1.0 ? std::uint32_t{1} : static_cast<std::uint32_t>(r);
  };
  return {side(width), side(height)};
}

namespace {

constexpr int kRadius = 3;

double lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -kRadius || x >= kRadius) return 0.0;
  const double px = std::numbers::pi * x;
  return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// For every destination index, the first source index and the normalised
// weights of the source samples it draws from (`taps` slots each, unused ones 0).
struct Contributions {
  std::vector<std::uint32_t> first;
  std::vector<float> weights;
  std::uint32_t taps = 0;
};

Contributions contributions(std::uint32_t src, std::uint32_t dst) {
  const double ratio = double(src) / dst;
  const double scale = std::max(ratio, 1.0);  // widen the kernel when shrinking
  const double support = kRadius * scale;
  Contributions c;
  c.taps = std::min<std::uint32_t>(src, static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1);
  c.first.resize(dst);
  c.weights.assign(std::size_t{dst} * c.taps, 0.0f);
  std::vector<double> w(c.taps);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * ratio;
    std::int64_t left = static_cast<std::int64_t>(std::floor(center - support));
    std::int64_t right = static_cast<std::int64_t>(std::ceil(center + support));
    left = std::clamp<std::int64_t>(left, 0, src - 1);
    right = std::clamp<std::int64_t>(right, left + 1, src);
    right = std::min<std::int64_t>(right, left + c.taps);
    double sum = 0;
    for (std::int64_t j = left; j < right; ++j) {
      w[static_cast<std::size_t>(j - left)] = lanczos3((j + 0.5 - center) / scale);
      sum += w[static_cast<std::size_t>(j - left)];
    }
    c.first[i] = static_cast<std::uint32_t>(left);
    float* out = &c.weights[std::size_t{i} * c.taps];
    for (std::int64_t j = 0; j < right - left; ++j) out[j] = static_cast<float>(sum != 0 ? w[static_cast<std::size_t>(j)] / sum : 0);
  }
  return c;
}

std::uint8_t to_byte(float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<std::uint8_t>(v + 0.5f); }

// Output rows are produced in bands of kBand: the vertical pass fills a
// column-major band buffer, so the horizontal pass works on contiguous
// vectors of kBand * C floats that the compiler can vectorise.
constexpr std::uint32_t kBand = 8;

template <unsigned C>
void resample(const Image& src, Image& dst) {
  constexpr bool kAlpha = C == 4;
  constexpr unsigned kVec = kBand * C;
  const std::uint32_t sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  const Contributions cx = contributions(sw, dw), cy = contributions(sh, dh);
  const std::size_t row_len = std::size_t{sw} * C;

  // Source rows converted to float (premultiplied), cached in a ring: the
  // rows a destination row needs only move forward.
  const std::uint32_t ring_size = cy.taps;
  std::vector<float> ring(ring_size * row_len);
  std::vector<std::int64_t> ring_row(ring_size, -1);
  auto source_row = [&](std::uint32_t y) -> const float* {
    float* out = &ring[(y % ring_size) * row_len];
    if (ring_row[y % ring_size] != y) {
      ring_row[y % ring_size] = y;
      const std::uint8_t* in = src.row(y);
      if constexpr (kAlpha) {
        for (std::size_t x = 0; x < row_len; x += 4) {
          const float a = in[x + 3] * (1.0f / 255.0f);
          out[x] = in[x] * a, out[x + 1] = in[x + 1] * a, out[x + 2] = in[x + 2] * a, out[x + 3] = in[x + 3];
        }
      } else {
        for (std::size_t x = 0; x < row_len; ++x) out[x] = in[x];
      }
    }
    return out;
  };

  std::vector<float> acc(row_len);
  std::vector<float> band(std::size_t{sw} * kVec);
  for (std::uint32_t y0 = 0; y0 < dh; y0 += kBand) {
    const std::uint32_t rows = std::min(kBand, dh - y0);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t y = y0 + r;
      const float* wy = &cy.weights[std::size_t{y} * cy.taps];
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (std::uint32_t k = 0; k < cy.taps && cy.first[y] + k < sh; ++k) {
        const float w = wy[k];
        if (w == 0.0f) continue;
        const float* s = source_row(cy.first[y] + k);
        float* a = acc.data();
        for (std::size_t i = 0; i < row_len; ++i) a[i] += w * s[i];
      }
      for (std::uint32_t x = 0; x < sw; ++x) {
        for (unsigned c = 0; c < C; ++c) band[std::size_t{x} * kVec + r * C + c] = acc[std::size_t{x} * C + c];
      }
    }
    for (std::uint32_t x = 0; x < dw; ++x) {
      const float* wx = &cx.weights[std::size_t{x} * cx.taps];
      float v[kVec] = {};
      for (std::uint32_t k = 0; k < cx.taps && cx.first[x] + k < sw; ++k) {
        const float w = wx[k];
        const float* b = &band[std::size_t{cx.first[x] + k} * kVec];
        for (unsigned i = 0; i < kVec; ++i) v[i] += w * b[i];
      }
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = dst.row(y0 + r) + std::size_t{x} * C;
        const float* p = v + r * C;
        if constexpr (kAlpha) {
          const float a = p[3];
          if (a < 0.5f) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
          }
          const float un = 255.0f / a;
          out[0] = to_byte(p[0] * un), out[1] = to_byte(p[1] * un), out[2] = to_byte(p[2] * un), out[3] = to_byte(a);
        } else {
          for (unsigned c = 0; c < C; ++c) out[c] = to_byte(p[c]);
        }
      }
    }
  }
}

}  // namespace

Image resize_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height) {
  if (src.layout != Layout::RGB8 && src.layout != Layout::RGBA8) throw std::invalid_argument("resize needs 8-bit RGB or RGBA");
  if (width == 0 || height == 0) throw std::invalid_argument("resize to an empty image");
  Image dst;
  dst.width = width;
  dst.height = height;
  dst.layout = src.layout;
  dst.pixels.reset(static_cast<std::uint8_t*>(std::calloc(dst.size_bytes(), 1)));
  if (!dst.pixels) throw std::bad_alloc();
  if (src.layout == Layout::RGBA8) {
    resample<4>(src, dst);
  } else {
    resample<3>(src, dst);
  }
  return dst;
}

}  // namespace vemra::commands
