// The PNM family: PBM, PGM, PPM (plain and raw) and PAM. Samples are scaled
// to the full 8- or 16-bit range of the layout they report.
#include <string>
#include <string_view>

#include "decoders.hpp"
#include "reader.hpp"

namespace vemra::commands::decoders {
namespace {

// The six white-space bytes that may separate PNM header fields and plain-text samples.
bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments, then reads an unsigned decimal.
std::uint32_t header_number(Reader& r) {
  // Comments run from '#' to the next newline and may sit between any two fields; a file that ends
  // inside one throws through Reader.
  for (;;) {
    const std::uint8_t c = r.peek();
    if (is_space(c)) {
      r.skip(1);
    } else if (c == '#') {
      while (r.u8() != '\n') {}
    } else {
      break;
    }
  }
  // peek throws at end of input, so both a missing number and a non-digit are refused here.
  if (r.peek() < '0' || r.peek() > '9') throw DecodeError("PNM header holds a non-numeric value");
  std::uint64_t v = 0;
  // Reading stops at the first non-digit and leaves it unread, so the binary formats can check
  // their single separator byte afterwards; reaching the end of input simply ends the number.
  while (!r.at_end() && r.peek() >= '0' && r.peek() <= '9') {
    v = v * 10 + (r.u8() - '0');
    // The check runs after every digit, so an over-long value throws before v can overflow 64
    // bits.
    if (v > 0xFFFFFFFFu) throw DecodeError("PNM header value is too large");
  }
  return static_cast<std::uint32_t>(v);
}

// Returns one header line without its newline; a trailing carriage return is dropped so CRLF lines
// compare equal to LF ones.
std::string pam_line(Reader& r) {
  std::string line;
  for (std::uint8_t c; (c = r.u8()) != '\n';) line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Filled by both the PAM and the classic path; depth is samples per pixel and maxval the largest
// sample value.
struct Header {
  std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  bool plain = false, bits = false;  // plain text samples; PBM's 1-bit packing
  bool invert = false;               // PBM: 1 is black
};

// Reads KEY value lines up to ENDHDR: blank and '#' lines are skipped, a repeated key keeps its
// last value, and TUPLTYPE lines are joined with single spaces.
Header read_pam(Reader& r) {
  Header h;
  std::string tupltype;
  bool seen[4] = {};
  for (;;) {
    const std::string line = pam_line(r);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_first_of(" \t", start);
    const std::string key = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The value is everything after the first space or tab following the key, trimmed at both ends
    // below.
    std::string value = end == std::string::npos ? "" : line.substr(end + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (key == "ENDHDR") break;
    static constexpr std::string_view kKeys[4] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    if (key == "TUPLTYPE") {
      tupltype += tupltype.empty() ? value : " " + value;
      continue;
    }
    int which = -1;
    for (int i = 0; i < 4; ++i) {
      if (key == kKeys[i]) which = i;
    }
    if (which < 0) throw DecodeError("unknown PAM header field " + key);
    // At most ten digits keeps stoull within range, so the only size failure left is the 32-bit
    // check below.
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) {
      throw DecodeError("PAM header holds a non-numeric value");
    }
    const unsigned long long v = std::stoull(value);
    if (v > 0xFFFFFFFFull) throw DecodeError("PAM header value is too large");
    (which == 0 ? h.width : which == 1 ? h.height : which == 2 ? h.depth : h.maxval) = static_cast<std::uint32_t>(v);
    seen[which] = true;
  }
  if (!seen[0] || !seen[1] || !seen[2] || !seen[3]) throw DecodeError("PAM header is incomplete");
  const bool known = tupltype.empty() || tupltype == "BLACKANDWHITE" || tupltype == "GRAYSCALE" || tupltype == "RGB" ||
                     tupltype == "BLACKANDWHITE_ALPHA" || tupltype == "GRAYSCALE_ALPHA" || tupltype == "RGB_ALPHA";
  if (!known) throw DecodeError("unsupported PAM tuple type " + tupltype);
  // The tuple type fixes the expected depth, e.g. RGB_ALPHA wants 4 and GRAYSCALE 1; with no tuple
  // type, whatever DEPTH says is taken and only checked to be 1 to 4.
  const std::uint32_t want = tupltype.empty()                     ? h.depth
                             : tupltype.starts_with("RGB")        ? (tupltype.ends_with("_ALPHA") ? 4 : 3)
                             : tupltype.ends_with("_ALPHA")       ? 2
                                                                  : 1;
  if (h.depth != want || h.depth == 0 || h.depth > 4) throw DecodeError("PAM depth does not match its tuple type");
  return h;
}

}  // namespace

Image pnm(Bytes in, DecodeBudget& budget) {
  Reader r(in, "PNM");
  // Skips the first magic byte; the second byte picks the variant.
  r.skip(1);
  const char kind = static_cast<char>(r.u8());
  Header h;
  if (kind == '7') {
    // PAM needs a newline straight after its magic, since read_pam works line by line.
    if (r.u8() != '\n') throw DecodeError("PAM header is malformed");
    h = read_pam(r);
  } else {
    h.width = header_number(r);
    h.height = header_number(r);
    // Kinds up to '3' hold decimal text samples; the others hold binary samples.
    h.plain = kind <= '3';
    h.depth = kind == '3' || kind == '6' ? 3 : 1;
    // PBM has no maxval field: samples are 0 or 1, and they are inverted so that 1 comes out
    // black.
    if (kind == '1' || kind == '4') {
      h.maxval = 1;
      h.bits = kind == '4';
      h.invert = true;
    } else {
      h.maxval = header_number(r);
    }
    // Binary data starts after exactly one white-space byte, which header_number left unread;
    // plain files skip it in the next header_number call instead.
    if (!h.plain) {
      if (!is_space(r.u8())) throw DecodeError("PNM header is malformed");
    }
  }
  // This range applies to PAM too; a zero maxval would divide by zero in scale.
  if (h.maxval == 0 || h.maxval > 65535) throw DecodeError("PNM maximum value is out of range");

  // Any maxval above 255 selects 16-bit samples, whatever values the samples actually hold.
  const bool wide = h.maxval > 255;
  static constexpr Layout kNarrow[4] = {Layout::Grey8, Layout::GreyA8, Layout::RGB8, Layout::RGBA8};
  static constexpr Layout kWide[4] = {Layout::Grey16, Layout::GreyA16, Layout::RGB16, Layout::RGBA16};
  // Both header paths leave depth between 1 and 4, so depth - 1 indexes the tables.
  Image img = allocate_image(budget, h.width, h.height, (wide ? kWide : kNarrow)[h.depth - 1]);
  const std::uint32_t full = wide ? 65535 : 255;
  // Scales with rounding, e.g. maxval 15 to 8 bits: 7 gives (1785 + 7) / 15 = 119 and 15 gives
  // 255; for 16 bits, 65535 × 65535 + 32767 still fits in 32 bits. PBM's inversion turns 1 into 0
  // (black) and 0 into 255.
  auto scale = [&](std::uint32_t v) -> std::uint32_t {
    if (v > h.maxval) throw DecodeError("PNM sample exceeds the maximum value");
    if (h.invert) v = h.maxval - v;
    return h.maxval == full ? v : (v * full + h.maxval / 2) / h.maxval;
  };

  const std::size_t samples_per_row = std::size_t{h.width} * h.depth;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::uint8_t* out8 = img.row(y);
    // out16 is written only when wide, where every sample takes two bytes of the row.
    auto* out16 = reinterpret_cast<std::uint16_t*>(out8);
    auto put = [&](std::size_t i, std::uint32_t v) {
      if (wide) {
        out16[i] = static_cast<std::uint16_t>(scale(v));
      } else {
        out8[i] = static_cast<std::uint8_t>(scale(v));
      }
    };
    if (h.bits) {
      // Each PBM row is packed most significant bit first and padded to a whole byte: width 10
      // takes 2 bytes, and pixel 9 is bit 6 of the second byte.
      auto row = r.take((std::size_t{h.width} + 7) / 8);
      for (std::uint32_t x = 0; x < h.width; ++x) put(x, (row[x / 8] >> (7 - x % 8)) & 1);
    } else if (h.plain) {
      for (std::size_t i = 0; i < samples_per_row; ++i) {
        if (kind == '1') {
          // Plain PBM digits need no separators.
          while (is_space(r.peek()) || r.peek() == '#') {
            if (r.u8() == '#') while (r.u8() != '\n') {}
          }
          const std::uint8_t c = r.u8();
          if (c != '0' && c != '1') throw DecodeError("PBM holds a character other than 0 and 1");
          put(i, c - '0');
        } else {
          // Other plain samples are decimal numbers separated like header fields.
          put(i, header_number(r));
        }
      }
    } else if (wide) {
      auto row = r.take(samples_per_row * 2);
      // Binary 16-bit samples are big-endian: bytes 0x01 0x02 give 258.
      for (std::size_t i = 0; i < samples_per_row; ++i) put(i, std::uint32_t{row[2 * i]} << 8 | row[2 * i + 1]);
    } else {
      auto row = r.take(samples_per_row);
      for (std::size_t i = 0; i < samples_per_row; ++i) put(i, row[i]);
    }
  }
  return img;
}

}  // namespace vemra::commands::decoders
