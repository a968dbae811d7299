// Shrinking before encoding: target size and a separable Lanczos-3 resampler.
#pragma once

#include <cstdint>
#include <utility>

#include "image.hpp"

namespace vemra::commands {

// The size at which neither side exceeds max_dim, keeping the aspect ratio:
// ratio = min(max_dim / w, max_dim / h) in double precision, each side
// rounded half away from zero and at least 1. Never enlarges.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_dim);

// Resamples an 8-bit RGB or RGBA image with a separable Lanczos filter of
// radius 3. RGBA is filtered with premultiplied alpha so that the colour of
// fully transparent pixels does not bleed into their neighbours.
Image resize_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height);

}  // namespace vemra::commands
