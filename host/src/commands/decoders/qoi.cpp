// QOI through the reference single-header decoder.
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include <climits>
#include <cstring>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {

Image qoi(Bytes in, DecodeBudget& budget) {
  Reader r(in, "QOI");
  r.skip(4);
  const std::uint32_t width = r.u32be();
  const std::uint32_t height = r.u32be();
  const unsigned n = r.u8();
  if (n != 3 && n != 4) throw DecodeError("QOI channel count must be 3 or 4");
  if (width == 0 || height == 0) throw DecodeError("image has no pixels");
  budget.reserve(width, height, n);
  // The reference decoder pads a short stream with the last pixel; a stream
  // that lost its end marker is refused instead.
  static constexpr std::uint8_t kEnd[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  if (in.size() < 14 + sizeof kEnd || std::memcmp(in.data() + in.size() - sizeof kEnd, kEnd, sizeof kEnd) != 0) {
    throw DecodeError("QOI data ends early");
  }
  if (in.size() > INT_MAX) throw DecodeError("QOI file is too large");
  // The pixel count can exceed the reference decoder's own cap while fitting ours.
  if (std::uint64_t{width} * height > QOI_PIXELS_MAX) throw DecodeError("QOI image has too many pixels");
  qoi_desc desc;
  void* pixels = qoi_decode(in.data(), static_cast<int>(in.size()), &desc, 0);
  // The decoder's own buffer becomes the image: same layout, allocated with malloc.
  Image img;
  img.pixels.reset(static_cast<std::uint8_t*>(pixels));
  if (!pixels) throw DecodeError("QOI header is invalid");
  img.width = width;
  img.height = height;
  img.layout = n == 4 ? Layout::RGBA8 : Layout::RGB8;
  return img;
}

}  // namespace vemra::commands::decoders
