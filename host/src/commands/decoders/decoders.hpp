// One entry point per format; each reports the image's true pixel layout.
#pragma once

#include <cstdint>
#include <span>

#include "../image.hpp"

namespace vemra::commands::decoders {

using Bytes = std::span<const std::uint8_t>;

// Each decoder takes the whole file as one span and draws its allocations from budget; the
// implementations shown report malformed input by throwing DecodeError.
Image png(Bytes in, DecodeBudget& budget);
Image jpeg(Bytes in, DecodeBudget& budget);
Image gif(Bytes in, DecodeBudget& budget);
Image webp(Bytes in, DecodeBudget& budget);
Image bmp(Bytes in, DecodeBudget& budget);
// ico passes an embedded PNG image to png with the same budget.
Image ico(Bytes in, DecodeBudget& budget);
Image tiff(Bytes in, DecodeBudget& budget);
Image pnm(Bytes in, DecodeBudget& budget);
Image hdr(Bytes in, DecodeBudget& budget);
Image exr(Bytes in, DecodeBudget& budget);
Image dds(Bytes in, DecodeBudget& budget);
Image farbfeld(Bytes in, DecodeBudget& budget);
Image qoi(Bytes in, DecodeBudget& budget);

}  // namespace vemra::commands::decoders
