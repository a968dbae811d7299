// farbfeld: big-endian 16-bit RGBA, reported as such.
#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {

// After the 8-byte magic come a big-endian width and height. Each pixel is four 16-bit big-endian
// channels (8 bytes), turned into native order here; for example, bytes 0x12 0x34 become 0x1234.
Image farbfeld(Bytes in, DecodeBudget& budget) {
  Reader r(in, "farbfeld");
  r.skip(8);
  const std::uint32_t width = r.u32be();
  const std::uint32_t height = r.u32be();
  Image img = allocate_image(budget, width, height, Layout::RGBA16);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto src = r.take(std::size_t{width} * 8);
    auto* out = reinterpret_cast<std::uint16_t*>(img.row(y));
    for (std::size_t i = 0; i < std::size_t{width} * 4; ++i) {
      out[i] = static_cast<std::uint16_t>(src[2 * i] << 8 | src[2 * i + 1]);
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
