/*
 * Names the pixel layouts for messages and implements the decode budget and image allocation.
 * checked_product saturates at the largest uint64 value instead of wrapping, reserve adds to the
 * running total or throws DecodeError once the ceiling would be passed, and allocate_image checks
 * the dimensions, charges width * height * bytes_per_pixel to the budget and only then allocates.
 * An oversized header therefore fails with the ceiling message before any pixel memory exists.
 */
#include "image.hpp"

#include <limits>

namespace vemra::commands {

const char* layout_name(Layout l) {
  switch (l) {
    case Layout::Grey8: return "8-bit grey";
    case Layout::GreyA8: return "8-bit grey with alpha";
    case Layout::RGB8: return "8-bit RGB";
    case Layout::RGBA8: return "8-bit RGBA";
    case Layout::Grey16: return "16-bit grey";
    case Layout::GreyA16: return "16-bit grey with alpha";
    case Layout::RGB16: return "16-bit RGB";
    case Layout::RGBA16: return "16-bit RGBA";
    case Layout::Grey32F: return "32-bit float grey";
    case Layout::GreyA32F: return "32-bit float grey with alpha";
    case Layout::RGB32F: return "32-bit float RGB";
    case Layout::RGBA32F: return "32-bit float RGBA";
  }
  return "unknown";
}

// A saturated result exceeds any remaining budget, so reserve refuses it; with a = b = 2^32, b >
// kMax / a holds and kMax comes back.
std::uint64_t DecodeBudget::checked_product(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (a != 0 && b > kMax / a) return kMax;
  std::uint64_t ab = a * b;
  if (ab != 0 && c > kMax / ab) return kMax;
  return ab * c;
}

void DecodeBudget::reserve(std::uint64_t bytes) {
  // Comparing against kDecodeCeiling - used_ avoids overflowing used_ + bytes; used_ never passes
  // the ceiling.
  if (bytes > kDecodeCeiling - used_) throw DecodeError(kOverCeiling);
  used_ += bytes;
}

Image allocate_image(DecodeBudget& budget, std::uint64_t width, std::uint64_t height, Layout layout) {
  if (width == 0 || height == 0) throw DecodeError("image has no pixels");
  // Image stores its sides as uint32, so larger values would be truncated by the casts below.
  if (width > std::numeric_limits<std::uint32_t>::max() || height > std::numeric_limits<std::uint32_t>::max()) {
    throw DecodeError("image dimensions are out of range");
  }
  const std::uint64_t bytes = DecodeBudget::checked_product(width, height, bytes_per_pixel(layout));
  budget.reserve(bytes);
  Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  img.layout = layout;
  // calloc: large zeroed blocks come straight from the kernel without a memset.
  img.pixels.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
  if (!img.pixels) throw DecodeError("out of memory");
  return img;
}

}  // namespace vemra::commands
