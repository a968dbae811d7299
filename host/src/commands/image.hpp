// Decoded images as the decoders report them: the true pixel layout, never
// silently widened or narrowed, so the encoder can refuse what it cannot take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace vemra::commands {

enum class Layout {
  Grey8,
  GreyA8,
  RGB8,
  RGBA8,
  Grey16,
  GreyA16,
  RGB16,
  RGBA16,
  Grey32F,
  GreyA32F,
  RGB32F,
  RGBA32F,
};

constexpr unsigned channels(Layout l) {
  switch (l) {
    case Layout::Grey8:
    case Layout::Grey16:
    case Layout::Grey32F: return 1;
    case Layout::GreyA8:
    case Layout::GreyA16:
    case Layout::GreyA32F: return 2;
    case Layout::RGB8:
    case Layout::RGB16:
    case Layout::RGB32F: return 3;
    case Layout::RGBA8:
    case Layout::RGBA16:
    case Layout::RGBA32F: return 4;
  }
  return 0;
}

constexpr unsigned bytes_per_sample(Layout l) {
  switch (l) {
    case Layout::Grey8:
    case Layout::GreyA8:
    case Layout::RGB8:
    case Layout::RGBA8: return 1;
    case Layout::Grey16:
    case Layout::GreyA16:
    case Layout::RGB16:
    case Layout::RGBA16: return 2;
    case Layout::Grey32F:
    case Layout::GreyA32F:
    case Layout::RGB32F:
    case Layout::RGBA32F: return 4;
  }
  return 0;
}

constexpr unsigned bytes_per_pixel(Layout l) { return channels(l) * bytes_per_sample(l); }

const char* layout_name(Layout l);

// A decoder's description of why it gave up; becomes the text after
// "Error al cargar imagen: ".
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one decode may allocate in total. Decoders reserve their big buffers
// here before allocating them, sized from the header, so a file that claims
// enormous dimensions is refused without touching memory.
#ifdef VEMRA_DECODE_CEILING
// Fuzzing builds lower the ceiling so that each run stays quick.
inline constexpr std::uint64_t kDecodeCeiling = VEMRA_DECODE_CEILING;
inline constexpr const char* kOverCeiling = "image needs more than one decode may allocate";
#else
inline constexpr std::uint64_t kDecodeCeiling = 512ULL * 1024 * 1024;
inline constexpr const char* kOverCeiling = "image needs more than the 512 MiB that one decode may allocate";
#endif

class DecodeBudget {
 public:
  // Throws DecodeError when the reservation would pass the ceiling.
  void reserve(std::uint64_t bytes);
  // Reserves a*b*c bytes, refusing products that overflow.
  void reserve(std::uint64_t a, std::uint64_t b, std::uint64_t c) { reserve(checked_product(a, b, c)); }
  std::uint64_t remaining() const { return kDecodeCeiling - used_; }
  static std::uint64_t checked_product(std::uint64_t a, std::uint64_t b, std::uint64_t c);

 private:
  std::uint64_t used_ = 0;
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Pixels are packed rows (stride = width * bytes_per_pixel), samples in
// native byte order; 16-bit samples are uint16_t, float samples float.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Layout layout = Layout::RGB8;
  std::unique_ptr<std::uint8_t[], FreeDeleter> pixels;

  std::size_t stride() const { return std::size_t{width} * bytes_per_pixel(layout); }
  std::size_t size_bytes() const { return stride() * height; }
  std::uint8_t* row(std::uint32_t y) { return pixels.get() + stride() * y; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.get() + stride() * y; }
};

// Reserves the pixel buffer in the budget and allocates it zero-filled.
Image allocate_image(DecodeBudget& budget, std::uint64_t width, std::uint64_t height, Layout layout);

}  // namespace vemra::commands
