// PNG through libpng. Palette and tRNS expand to RGB(A); grey, grey+alpha and
// 16-bit samples stay as they are so the encoder can refuse them.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoders.hpp"

namespace vemra::commands::decoders {
namespace {

struct Source {
  Bytes in;
  std::size_t pos = 0;
  char message[256] = "";
};

void on_error(png_structp png, png_const_charp msg) {
  auto* src = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (n > src->in.size() - src->pos) png_error(png, "PNG data ends early");
  std::memcpy(out, src->in.data() + src->pos, n);
  src->pos += n;
}

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

Layout layout_for(int png_channels, int depth) {
  const bool wide = depth == 16;
  switch (png_channels) {
    case 1: return wide ? Layout::Grey16 : Layout::Grey8;
    case 2: return wide ? Layout::GreyA16 : Layout::GreyA8;
    case 3: return wide ? Layout::RGB16 : Layout::RGB8;
    default: return wide ? Layout::RGBA16 : Layout::RGBA8;
  }
}

// Only this function sets the jump target; everything libpng may jump out of
// lives in the caller, so no C++ object is skipped by the longjmp.
bool read_png(png_structp png, png_infop info, DecodeBudget* budget, Image* img, std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);  // native-order samples
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const Layout layout = layout_for(png_get_channels(png, info), png_get_bit_depth(png, info));
  *img = allocate_image(*budget, width, height, layout);
  if (png_get_rowbytes(png, info) != img->stride()) png_error(png, "unexpected PNG row size");
  budget->reserve(std::uint64_t{height} * sizeof(png_bytep));
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = img->row(y);
  png_read_image(png, rows->data());
  return true;
}

}  // namespace

Image png(Bytes in, DecodeBudget& budget) {
  Source src{in};
  ReadStruct rs;
  rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
  if (!rs.png) throw DecodeError("out of memory");
  rs.info = png_create_info_struct(rs.png);
  if (!rs.info) throw DecodeError("out of memory");
  png_set_read_fn(rs.png, &src, on_read);
  // No width or height limit of our own: only the memory ceiling applies.
  png_set_user_limits(rs.png, 0x7fffffff, 0x7fffffff);

  Image img;
  std::vector<png_bytep> rows;
  if (!read_png(rs.png, rs.info, &budget, &img, &rows)) throw DecodeError(src.message);
  return img;
}

}  // namespace vemra::commands::decoders
