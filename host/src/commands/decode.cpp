/*
 * Picks a decoder for an in-memory image by comparing its leading bytes with fixed signatures,
 * then hands the bytes to that format's decoder. Each decode gets a fresh DecodeBudget. Bytes that
 * match no signature are refused with a DecodeError, and empty input gets its own message.
 */
#include "decode.hpp"

#include "decoders/decoders.hpp"
#include "decoders/reader.hpp"

namespace vemra::commands {

using decoders::starts_with;

// Checks run in a fixed order and the first match wins. Lengths are passed explicitly because
// several signatures contain zero bytes, which would end a C string early.
Format sniff_format(std::span<const std::uint8_t> in) {
  if (starts_with(in, "\x89PNG\r\n\x1a\n", 8)) return Format::Png;
  if (starts_with(in, "\xff\xd8\xff", 3)) return Format::Jpeg;
  if (starts_with(in, "GIF87a", 6) || starts_with(in, "GIF89a", 6)) return Format::Gif;
  // Needs at least 12 bytes: "RIFF" at the start and "WEBP" at offset 8.
  if (starts_with(in, "RIFF", 4) && in.size() >= 12 && std::memcmp(in.data() + 8, "WEBP", 4) == 0) return Format::WebP;
  if (starts_with(in, "BM", 2)) return Format::Bmp;
  if (starts_with(in, "\0\0\1\0", 4)) return Format::Ico;
  if (starts_with(in, "II*\0", 4) || starts_with(in, "MM\0*", 4) || starts_with(in, "II+\0", 4) ||
      starts_with(in, "MM\0+", 4)) {
    return Format::Tiff;
  }
  // A "P" followed by a digit from 1 to 7 selects the PNM family.
  if (in.size() >= 2 && in[0] == 'P' && in[1] >= '1' && in[1] <= '7') return Format::Pnm;
  if (starts_with(in, "#?RADIANCE", 10) || starts_with(in, "#?RGBE", 6)) return Format::Hdr;
  if (starts_with(in, "\x76\x2f\x31\x01", 4)) return Format::Exr;
  if (starts_with(in, "DDS ", 4)) return Format::Dds;
  if (starts_with(in, "farbfeld", 8)) return Format::Farbfeld;
  if (starts_with(in, "qoif", 4)) return Format::Qoi;
  return Format::Unknown;
}

Image decode_image(std::span<const std::uint8_t> in) {
  // A new budget per call means separate decodes never share an allocation limit.
  DecodeBudget budget;
  switch (sniff_format(in)) {
    case Format::Png: return decoders::png(in, budget);
    case Format::Jpeg: return decoders::jpeg(in, budget);
    case Format::Gif: return decoders::gif(in, budget);
    case Format::WebP: return decoders::webp(in, budget);
    case Format::Bmp: return decoders::bmp(in, budget);
    case Format::Ico: return decoders::ico(in, budget);
    case Format::Tiff: return decoders::tiff(in, budget);
    case Format::Pnm: return decoders::pnm(in, budget);
    case Format::Hdr: return decoders::hdr(in, budget);
    case Format::Exr: return decoders::exr(in, budget);
    case Format::Dds: return decoders::dds(in, budget);
    case Format::Farbfeld: return decoders::farbfeld(in, budget);
    case Format::Qoi: return decoders::qoi(in, budget);
    case Format::Unknown: break;
  }
  // Empty input reports "no image data" rather than an unknown format.
  throw DecodeError(in.empty() ? "no image data" : "the image format could not be determined");
}

}  // namespace vemra::commands
