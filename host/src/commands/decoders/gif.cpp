// GIF through giflib: the first frame only, placed on the logical screen.
// Where the frame leaves the screen uncovered, or has a transparent colour,
// the result carries alpha.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.hpp"

namespace vemra::commands::decoders {
namespace {

// Read cursor over the input, handed to giflib through UserData.
struct Source {
  Bytes in;
  std::size_t pos = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<Source*>(gif->UserData);
  // Copies at most what remains and returns the count actually copied; a negative request is
  // treated as zero.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), src->in.size() - src->pos);
  std::memcpy(out, src->in.data() + src->pos, count);
  src->pos += count;
  return static_cast<int>(count);
}

// Closes the handle on every exit from gif, thrown DecodeErrors included.
struct GifCloser {
  GifFileType* gif = nullptr;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

[[noreturn]] void fail(int code) {
  const char* text = GifErrorString(code);
  // Uses giflib's message, or the numeric code when it has none.
  throw DecodeError(text ? text : "GIF error " + std::to_string(code));
}

}  // namespace

Image gif(Bytes in, DecodeBudget& budget) {
  Source src{in};
  int err = 0;
  GifCloser f;
  f.gif = DGifOpen(&src, on_read, &err);
  if (!f.gif) fail(err);
  GifFileType* g = f.gif;

  // Each graphics control extension read before the first image descriptor overwrites this, so the
  // last one wins.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) fail(g->Error);
    if (type == TERMINATE_RECORD_TYPE) throw DecodeError("GIF holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) fail(g->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks of each extension must be read before the next record type.
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) fail(g->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(g) == GIF_ERROR) fail(g->Error);
    const GifImageDesc& d = g->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0) throw DecodeError("GIF frame has invalid bounds");
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map || !map->Colors) throw DecodeError("GIF frame has no colour table");

    // A frame reaching past the screen widens the canvas rather than losing pixels.
    const std::uint32_t cw = std::max<std::uint32_t>(g->SWidth, d.Left + d.Width);
    const std::uint32_t ch = std::max<std::uint32_t>(g->SHeight, d.Top + d.Height);
    const bool covers = d.Left == 0 && d.Top == 0 && static_cast<std::uint32_t>(d.Width) == cw &&
                        static_cast<std::uint32_t>(d.Height) == ch;
    // Alpha is needed when part of the canvas is uncovered, or when the transparent index falls
    // inside the colour table.
    const bool alpha = !covers || (transparent >= 0 && transparent < map->ColorCount);
    Image img = allocate_image(budget, cw, ch, alpha ? Layout::RGBA8 : Layout::RGB8);
    budget.reserve(static_cast<std::uint64_t>(d.Width) + 1);
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width) + 1);

    const unsigned n = alpha ? 4 : 3;
    auto put_row = [&](int fy) {
      std::uint8_t* out = img.row(static_cast<std::uint32_t>(d.Top + fy)) + std::size_t{n} * d.Left;
      for (int x = 0; x < d.Width; ++x, out += n) {
        const int idx = line[static_cast<std::size_t>(x)];
        // Skipped pixels keep their allocated value, and so does any part of the canvas outside
        // the frame.
        if (idx == transparent) continue;  // stays transparent black
        if (idx < map->ColorCount) {
          out[0] = map->Colors[idx].Red;
          out[1] = map->Colors[idx].Green;
          out[2] = map->Colors[idx].Blue;
        }  // an index past the table stays black
        if (alpha) out[3] = 255;
      }
    };
    // A zero-width frame yields the empty canvas without reading lines.
    if (d.Width == 0) return img;
    if (d.Interlace) {
      // Interlaced lines arrive in four passes: rows 0, 8, 16..., then 4, 12..., then 2, 6...,
      // then the odd rows. Each line is placed at its display row.
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
          if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) fail(g->Error);
          put_row(y);
        }
      }
    } else {
      for (int y = 0; y < d.Height; ++y) {
        if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) fail(g->Error);
        put_row(y);
      }
    }
    return img;
  }
}

}  // namespace vemra::commands::decoders
