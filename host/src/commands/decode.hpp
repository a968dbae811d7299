// Image decoding from memory, format recognised from the leading bytes only.
#pragma once

#include <cstdint>
#include <span>

#include "image.hpp"

namespace vemra::commands {

enum class Format { Unknown, Png, Jpeg, Gif, WebP, Bmp, Ico, Tiff, Pnm, Hdr, Exr, Dds, Farbfeld, Qoi };

Format sniff_format(std::span<const std::uint8_t> bytes);

// Throws DecodeError (or std::bad_alloc) on failure; allocates at most
// kDecodeCeiling bytes for the image and the decoder's big buffers.
Image decode_image(std::span<const std::uint8_t> bytes);

}  // namespace vemra::commands
