// compress_to_webp: decode, shrink to fit, check the layout, encode lossy WebP.
#include <webp/encode.h>

#include <cmath>
#include <new>

#include "commands.hpp"
#include "decode.hpp"
#include "resize.hpp"

namespace vemra::commands {
namespace {

// Turns a libwebp error code into English text. VP8_ENC_OK also reads "unknown error" because it
// only appears here after a reported failure.
const char* encoding_error(WebPEncodingError e) {
  switch (e) {
    case VP8_ENC_OK: return "unknown error";
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory while flushing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "missing parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "picture dimensions out of range";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "partition 0 is too big";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "partition is too big";
    case VP8_ENC_ERROR_BAD_WRITE: return "writing the output failed";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "file is too big";
    case VP8_ENC_ERROR_USER_ABORT: return "aborted";
    case VP8_ENC_ERROR_LAST: break;
  }
  return "unknown error";
}

constexpr const char* kEncodeFailed = "Error al codificar WebP: ";

// These guards free the picture and the memory writer on every return path, including exceptions.
struct PictureGuard {
  WebPPicture* pic;
  ~PictureGuard() { WebPPictureFree(pic); }
};
struct WriterGuard {
  WebPMemoryWriter* writer;
  ~WriterGuard() { WebPMemoryWriterClear(writer); }
};

Result<std::vector<std::uint8_t>> encode(const Image& img, float quality) {
  WebPConfig config;
  // Initialises the config with the encoder ABI version. The 75 is a placeholder quality that is
  // overwritten below.
  if (!WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.0f, WEBP_ENCODER_ABI_VERSION)) {
    return std::string(kEncodeFailed) + "libwebp version mismatch";
  }
  config.lossless = 0;
  config.alpha_compression = 1;
  config.quality = quality * 100.0f;  // neither rounded nor clamped

  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return std::string(kEncodeFailed) + "libwebp version mismatch";
  PictureGuard pic_guard{&pic};
  // Imports into ARGB form, the form the RGB/RGBA import functions fill.
  pic.use_argb = 1;
  pic.width = static_cast<int>(img.width);
  pic.height = static_cast<int>(img.height);
  const int stride = static_cast<int>(img.stride());
  // The layout picks the import: compress_to_webp refuses every layout other than RGB8 and RGBA8
  // before this point.
  const int ok = img.layout == Layout::RGBA8 ? WebPPictureImportRGBA(&pic, img.pixels.get(), stride)
                                             : WebPPictureImportRGB(&pic, img.pixels.get(), stride);
  if (!ok) return std::string(kEncodeFailed) + encoding_error(pic.error_code);
  // libwebp's own check lets NaN through; it is no quality either.
  if (!WebPValidateConfig(&config) || std::isnan(config.quality)) {
    return std::string(kEncodeFailed) + "invalid configuration (quality must be between 0 and 1)";
  }

  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  WriterGuard writer_guard{&writer};
  // Encoded output accumulates in `writer` through libwebp's in-memory writer callback.
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  if (!WebPEncode(&config, &pic)) return std::string(kEncodeFailed) + encoding_error(pic.error_code);
  // The bytes are copied out before writer_guard clears the writer's buffer.
  return std::vector<std::uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace

Result<std::vector<std::uint8_t>> compress_to_webp(std::span<const std::uint8_t> bytes, float quality,
                                                   std::uint32_t max_dim) {
  try {
    Image img;
    // The inner handlers tag decode failures with the load prefix. Anything thrown later, during
    // resizing or encoding, reaches the outer handlers and gets the encode prefix.
    try {
      img = decode_image(bytes);
    } catch (const DecodeError& e) {
      return std::string("Error al cargar imagen: ") + e.what();
    } catch (const std::bad_alloc&) {
      return std::string("Error al cargar imagen: out of memory");
    } catch (const std::exception& e) {
      return std::string("Error al cargar imagen: ") + e.what();
    }
    // Only 8-bit RGB and RGBA encode. Refusing before the resize gives the
    // same answer without resampling an image that cannot be used.
    if (img.layout != Layout::RGB8 && img.layout != Layout::RGBA8) {
      return std::string("Error al inicializar codificador WebP: Unimplemented");
    }
    // When fit_within returns the original size, no resampling happens.
    const auto [w, h] = fit_within(img.width, img.height, max_dim);
    if (w != img.width || h != img.height) img = resize_lanczos3(img, w, h);
    return encode(img, quality);
  } catch (const std::bad_alloc&) {
    return std::string(kEncodeFailed) + "out of memory";
  } catch (const std::exception& e) {
    return std::string(kEncodeFailed) + e.what();
  } catch (...) {
    return std::string(kEncodeFailed) + "unexpected failure";  // nothing crosses the command boundary
  }
}

}  // namespace vemra::commands
