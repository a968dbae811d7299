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

// Lanczos-3 sampled finely, for axes with too many weights to tabulate:
// linear interpolation between 4096 samples per unit is within 1e-6 of the
// exact kernel and avoids two sines per weight.
double lanczos3_fast(double x) {
  constexpr int kSteps = 4096;
  static const std::vector<double> samples = [] {
    std::vector<double> v(kRadius * kSteps + 2);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = lanczos3(double(i) / kSteps);
    return v;
  }();
  const double t = std::abs(x) * kSteps;
  if (t >= kRadius * kSteps) return 0.0;
  const auto i = static_cast<std::size_t>(t);
  const double f = t - double(i);
  return samples[i] + (samples[i + 1] - samples[i]) * f;
}

// One axis of the resampling: for each destination index, the run of source
// indices it draws from and their normalised weights. Weights are tabulated
// when there are few enough; a very long, thin image would need several bytes
// per source pixel, so there they are recomputed on use instead.
class Axis {
 public:
  static constexpr std::uint64_t kMaxStored = 4u << 20;

  Axis(std::uint32_t src, std::uint32_t dst)
      : ratio_(double(src) / dst), scale_(std::max(ratio_, 1.0)), first_(dst), count_(dst), inv_norm_(dst) {
    const double support = kRadius * scale_;  // the kernel widens when shrinking
    std::uint64_t total = 0;
    for (std::uint32_t o = 0; o < dst; ++o) {
      const double center = (o + 0.5) * ratio_;
      std::int64_t left = static_cast<std::int64_t>(std::floor(center - support));
      std::int64_t right = static_cast<std::int64_t>(std::ceil(center + support));
      left = std::clamp<std::int64_t>(left, 0, src - 1);
      right = std::clamp<std::int64_t>(right, left + 1, src);
      first_[o] = static_cast<std::uint32_t>(left);
      count_[o] = static_cast<std::uint32_t>(right - left);
      total += count_[o];
    }
    stored_ = total <= kMaxStored;
    kernel_ = stored_ ? lanczos3 : lanczos3_fast;
    if (stored_) {
      offset_.resize(dst);
      table_.resize(total);
    }
    std::uint64_t at = 0;
    for (std::uint32_t o = 0; o < dst; ++o) {
      double sum = 0;
      for (std::uint32_t k = 0; k < count_[o]; ++k) {
        const double w = raw(o, k);
        sum += w;
        if (stored_) table_[at + k] = static_cast<float>(w);
      }
      inv_norm_[o] = sum != 0 ? 1 / sum : 0;
      if (stored_) {
        offset_[o] = at;
        for (std::uint32_t k = 0; k < count_[o]; ++k) table_[at + k] = static_cast<float>(table_[at + k] * inv_norm_[o]);
        at += count_[o];
      }
    }
  }

  std::uint32_t first(std::uint32_t o) const { return first_[o]; }
  std::uint32_t count(std::uint32_t o) const { return count_[o]; }
  std::uint32_t end(std::uint32_t o) const { return first_[o] + count_[o]; }
  // Weight of source index first(o) + k in destination o.
  float weight(std::uint32_t o, std::uint32_t k) const {
    return stored_ ? table_[offset_[o] + k] : static_cast<float>(raw(o, k) * inv_norm_[o]);
  }

 private:
  double raw(std::uint32_t o, std::uint32_t k) const {
    return kernel_((first_[o] + k + 0.5 - (o + 0.5) * ratio_) / scale_);
  }

  double ratio_, scale_;
  std::vector<std::uint32_t> first_, count_;
  std::vector<double> inv_norm_;
  bool stored_ = false;
  double (*kernel_)(double) = lanczos3;
  std::vector<std::uint64_t> offset_;
  std::vector<float> table_;
};

std::uint8_t to_byte(float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<std::uint8_t>(v + 0.5f); }

// Destination rows are made kBand at a time, and within a band the source is
// walked in chunks of kChunk columns: each chunk is filtered vertically into
// a column-major buffer, then scattered into the destination columns it
// feeds. Every buffer is sized by the band and the chunk, never by the image,
// and the inner loops run over kBand * C contiguous floats, which vectorise.
constexpr std::uint32_t kBand = 8;
constexpr std::uint32_t kChunk = 256;
// While one chunk is scattered, at most kChunk + 2 * kRadius + a few
// destination columns are open (the filter spans 2 * kRadius destination
// columns when shrinking, and we never enlarge).
constexpr std::uint32_t kOpen = kChunk + 4 * kRadius + 4;

template <unsigned C>
void resample(const Image& src, Image& dst) {
  constexpr bool kAlpha = C == 4;
  constexpr unsigned kVec = kBand * C;
  const std::uint32_t sw = src.width, dw = dst.width, dh = dst.height;
  const Axis ax(sw, dw), ay(src.height, dh);

  std::vector<float> acc(std::size_t{kChunk} * C);
  std::vector<float> columns(std::size_t{kChunk} * kVec, 0.0f);
  std::vector<float> open(std::size_t{kOpen} * kVec);

  for (std::uint32_t y0 = 0; y0 < dh; y0 += kBand) {
    const std::uint32_t rows = std::min(kBand, dh - y0);
    std::uint32_t done = 0;     // destination columns written out
    std::uint32_t touched = 0;  // columns [done, touched) hold open sums
    std::uint32_t lowest = 0;   // first column whose source run reaches the current x

    auto write_column = [&](std::uint32_t o) {
      const float* v = &open[std::size_t{o % kOpen} * kVec];
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* out = dst.row(y0 + r) + std::size_t{o} * C;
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
    };

    for (std::uint32_t x0 = 0; x0 < sw; x0 += kChunk) {
      const std::uint32_t n = std::min(kChunk, sw - x0);
      // Vertical pass over this chunk, premultiplying alpha on the way in.
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t y = y0 + r;
        float* a = acc.data();
        std::fill(a, a + std::size_t{n} * C, 0.0f);
        for (std::uint32_t k = 0; k < ay.count(y); ++k) {
          const float w = ay.weight(y, k);
          if (w == 0.0f) continue;
          const std::uint8_t* s = src.row(ay.first(y) + k) + std::size_t{x0} * C;
          if constexpr (kAlpha) {
            for (std::uint32_t i = 0; i < n; ++i) {
              const float wa = w * s[4 * i + 3] * (1.0f / 255.0f);
              a[4 * i] += wa * s[4 * i], a[4 * i + 1] += wa * s[4 * i + 1], a[4 * i + 2] += wa * s[4 * i + 2];
              a[4 * i + 3] += w * s[4 * i + 3];
            }
          } else {
            for (std::size_t i = 0; i < std::size_t{n} * C; ++i) a[i] += w * s[i];
          }
        }
        for (std::uint32_t i = 0; i < n; ++i) {
          for (unsigned c = 0; c < C; ++c) columns[std::size_t{i} * kVec + r * C + c] = a[std::size_t{i} * C + c];
        }
      }
      // Horizontal pass: each source column adds into the destination columns whose run holds it.
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t x = x0 + i;
        while (lowest < dw && ax.end(lowest) <= x) ++lowest;
        const float* v = &columns[std::size_t{i} * kVec];
        for (std::uint32_t o = lowest; o < dw && ax.first(o) <= x; ++o) {
          for (; touched <= o; ++touched) {
            if (touched - done >= kOpen) throw std::logic_error("resize: too many open columns");
            std::fill_n(&open[std::size_t{touched % kOpen} * kVec], kVec, 0.0f);
          }
          const float w = ax.weight(o, x - ax.first(o));
          float* d = &open[std::size_t{o % kOpen} * kVec];
          for (unsigned j = 0; j < kVec; ++j) d[j] += w * v[j];
        }
      }
      // Columns whose run ended inside this chunk are complete.
      for (; done < lowest; ++done) write_column(done);
    }
    for (; done < dw; ++done) write_column(done);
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
