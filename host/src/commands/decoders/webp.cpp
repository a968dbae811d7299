// WebP through libwebp; an animation yields its first frame as composed on
// the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "decoders.hpp"

namespace vemra::commands::decoders {
namespace {

// Maps each libwebp status to the text that follows the load-error prefix; a value outside the
// listed cases gets the generic message.
const char* status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP data ends early";
  }
  return "WebP decoding failed";
}

// Lets the unique_ptr below delete the animation decoder on every exit, including each throw that
// follows its creation.
struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

Image first_frame(Bytes in, const WebPBitstreamFeatures& f, DecodeBudget& budget) {
  // The animation decoder keeps two canvases of its own besides ours.
  budget.reserve(f.width, f.height, 8);
  // The RGBA canvas is charged separately by allocate_image, so an animation costs 12 bytes per
  // pixel in all; a 1000 x 1000 animation takes 12,000,000 bytes of the budget.
  Image img = allocate_image(budget, f.width, f.height, Layout::RGBA8);
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) throw DecodeError("WebP decoder version mismatch");
  opts.color_mode = MODE_RGBA;
  // Keeps decoding on the calling thread.
  opts.use_threads = 0;
  WebPData data{in.data(), in.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &opts));
  if (!dec) throw DecodeError("invalid animated WebP");
  WebPAnimInfo info;
  // The canvas must match the header's size because the memcpy below copies exactly width * height
  // * 4 bytes out of the frame; a different canvas would make that copy read past or stop short of
  // it.
  if (!WebPAnimDecoderGetInfo(dec.get(), &info) || info.canvas_width != img.width ||
      info.canvas_height != img.height) {
    throw DecodeError("invalid animated WebP");
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // Only the first frame is requested; frame points into memory owned by dec, so it is copied out
  // before dec is deleted on return.
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) {
    throw DecodeError("WebP animation frame could not be decoded");
  }
  std::memcpy(img.pixels.get(), frame, img.size_bytes());
  return img;
}

}  // namespace

Image webp(Bytes in, DecodeBudget& budget) {
  WebPBitstreamFeatures f;
  VP8StatusCode status = WebPGetFeatures(in.data(), in.size(), &f);
  if (status != VP8_STATUS_OK) throw DecodeError(status_text(status));
  if (f.width <= 0 || f.height <= 0) throw DecodeError("image has no pixels");
  if (f.has_animation) return first_frame(in, f, budget);

  // Alpha decides the layout: RGBA8 at 4 bytes per pixel, otherwise RGB8 at 3, and the colour mode
  // below must agree with it.
  Image img = allocate_image(budget, f.width, f.height, f.has_alpha ? Layout::RGBA8 : Layout::RGB8);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw DecodeError("WebP decoder version mismatch");
  config.output.colorspace = f.has_alpha ? MODE_RGBA : MODE_RGB;
  // libwebp writes straight into img's buffer; stride and size give it the bounds of that buffer.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = img.pixels.get();
  config.output.u.RGBA.stride = static_cast<int>(img.stride());
  config.output.u.RGBA.size = img.size_bytes();
  status = WebPDecode(in.data(), in.size(), &config);
  // Called before the status test, so it runs whether decoding succeeded or failed.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw DecodeError(status_text(status));
  return img;
}

}  // namespace vemra::commands::decoders
