// OpenEXR through the OpenEXR library (first part), decoded to 32-bit float
// RGB or RGBA. The data window is read from the header by us first, so the
// library never sizes its tables from a size we have not accepted.
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {
namespace {

// Serves the library's reads straight from the input span. Memory-mapped reads return pointers
// into the span, and every read is bounds-checked first, throwing DecodeError instead of reading
// past the end.
class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(Bytes in) : Imf::IStream("image"), in_(in) {}
  bool isMemoryMapped() const override { return true; }
  char* readMemoryMapped(int n) override {
    check(n);
    // The library's interface wants a char*; the pointer refers to the caller's own input bytes.
    char* p = const_cast<char*>(reinterpret_cast<const char*>(in_.data() + pos_));
    pos_ += static_cast<std::size_t>(n);
    return p;
  }
  bool read(char c[], int n) override {
    check(n);
    std::memcpy(c, in_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    // Returns false once a read ends exactly at the end of the data, even though it succeeded.
    return pos_ < in_.size();
  }
  std::uint64_t tellg() override { return pos_; }
  // Seeks beyond the data are clamped to its size, so pos_ never exceeds in_.size().
  void seekg(std::uint64_t pos) override { pos_ = pos > in_.size() ? in_.size() : static_cast<std::size_t>(pos); }

 private:
  void check(int n) const {
    // Written as n > size - pos_, which cannot overflow, because pos_ never exceeds the size.
    if (n < 0 || static_cast<std::size_t>(n) > in_.size() - pos_) throw DecodeError("OpenEXR data ends early");
  }
  Bytes in_;
  std::size_t pos_ = 0;
};

// Width and height of the first header's data window.
std::pair<std::uint64_t, std::uint64_t> data_window(Bytes in) {
  // Walks the first header's attributes, each a name, a type, a 32-bit size and a value; an empty
  // name ends the header. Names and types are limited to 255 characters.
  Reader r(in, "OpenEXR");
  r.skip(8);  // magic and version
  auto c_string = [&] {
    std::string s;
    for (std::uint8_t c; (c = r.u8()) != 0;) {
      if (s.size() >= 255) throw DecodeError("OpenEXR attribute name is too long");
      s.push_back(static_cast<char>(c));
    }
    return s;
  };
  std::optional<std::pair<std::uint64_t, std::uint64_t>> window;
  for (;;) {
    const std::string name = c_string();
    if (name.empty()) break;
    const std::string type = c_string();
    const std::int32_t size = r.i32le();
    if (size < 0) throw DecodeError("OpenEXR attribute size is negative");
    if (name == "dataWindow") {
      // The library keeps the last of repeated attributes; we accept just one.
      if (window || type != "box2i" || size != 16) throw DecodeError("OpenEXR data window is malformed");
      // The corners are inclusive, so 0, 0, 1919, 1079 gives 1920 x 1080. 64-bit arithmetic keeps
      // x1 - x0 + 1 from overflowing at the int32 limits.
      const std::int64_t x0 = r.i32le(), y0 = r.i32le(), x1 = r.i32le(), y1 = r.i32le();
      if (x1 < x0 || y1 < y0) throw DecodeError("OpenEXR data window is empty");
      window.emplace(static_cast<std::uint64_t>(x1 - x0 + 1), static_cast<std::uint64_t>(y1 - y0 + 1));
      continue;
    }
    r.skip(static_cast<std::size_t>(size));
  }
  if (!window) throw DecodeError("OpenEXR header has no data window");
  return *window;
}

}  // namespace

Image exr(Bytes in, DecodeBudget& budget) {
  const auto [w, h] = data_window(in);
  // Reserving 3 floats per pixel on a copy of the budget tests the accepted window before the
  // library parses anything.
  DecodeBudget probe = budget;
  probe.reserve(w, h, 3 * sizeof(float));
  try {
    MemoryStream stream(in);
    Imf::RgbaInputFile file(stream, 0);
    const Imath::Box2i dw = file.dataWindow();
    const std::int64_t width = std::int64_t{dw.max.x} - dw.min.x + 1;
    const std::int64_t height = std::int64_t{dw.max.y} - dw.min.y + 1;
    // The library's window must match the one accepted above, so the sizes used here are the ones
    // that were checked.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) != w || static_cast<std::uint64_t>(height) != h) {
      throw DecodeError("OpenEXR data window is inconsistent");
    }
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    Image img = allocate_image(budget, w, h, alpha ? Layout::RGBA32F : Layout::RGB32F);
    const unsigned n = alpha ? 4 : 3;

    // Rows are read in bands of 16, so scratch memory stays at width * 16 pixels, and that memory
    // is also charged to budget.
    constexpr std::int64_t kBand = 16;
    budget.reserve(w, kBand, sizeof(Imf::Rgba));
    std::vector<Imf::Rgba> band(static_cast<std::size_t>(w * kBand));
    for (std::int64_t y0 = 0; y0 < height; y0 += kBand) {
      const std::int64_t rows = std::min(kBand, height - y0);
      // The library addresses pixel (x, y) as base + x + y * width.
      Imf::Rgba* base = band.data() - dw.min.x - (dw.min.y + y0) * width;
      file.setFrameBuffer(base, 1, static_cast<std::size_t>(width));
      file.readPixels(static_cast<int>(dw.min.y + y0), static_cast<int>(dw.min.y + y0 + rows - 1));
      for (std::int64_t r = 0; r < rows; ++r) {
        float* out = reinterpret_cast<float*>(img.row(static_cast<std::uint32_t>(y0 + r)));
        // The library's Rgba channels are converted to float on assignment.
        const Imf::Rgba* src = band.data() + r * width;
        for (std::int64_t x = 0; x < width; ++x, out += n) {
          out[0] = src[x].r;
          out[1] = src[x].g;
          out[2] = src[x].b;
          if (alpha) out[3] = src[x].a;
        }
      }
    }
    return img;
  } catch (const DecodeError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw DecodeError(e.what());
  }
}

}  // namespace vemra::commands::decoders
