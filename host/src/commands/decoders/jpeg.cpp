// JPEG through libjpeg. Grey stays grey; CMYK/YCCK is converted to RGB.
// No orientation tag is applied: pixels come out in stored order.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "decoders.hpp"

namespace vemra::commands::decoders {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  bool hit_marker = false;  // the entropy decoder needed bits past the data
};

void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
    // libjpeg asks for disk space when its buffers pass the memory it was given.
    std::snprintf(err->message, sizeof err->message, "%s", kOverCeiling);
  } else {
    cinfo->err->format_message(cinfo, err->message);
  }
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) err->hit_marker = true;
}

struct SourceManager {
  jpeg_source_mgr pub;
  bool exhausted = false;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void src_init(j_decompress_ptr) {}
void src_term(j_decompress_ptr) {}

// Past the end we feed an end-of-image marker, as libjpeg's own sources do,
// and remember it so a file cut short can be refused afterwards.
boolean src_fill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  src->exhausted = true;
  src->pub.next_input_byte = kFakeEoi;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void src_skip(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  if (n <= 0) return;
  while (static_cast<unsigned long>(n) > src->pub.bytes_in_buffer) {
    n -= static_cast<long>(src->pub.bytes_in_buffer);
    src_fill(cinfo);
  }
  src->pub.next_input_byte += n;
  src->pub.bytes_in_buffer -= static_cast<std::size_t>(n);
}

struct Decompress {
  jpeg_decompress_struct cinfo{};
  ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

enum class Outcome { Ok, Failed, Truncated };

Outcome read_jpeg(jpeg_decompress_struct* cinfo, ErrorManager* err, SourceManager* src, DecodeBudget* budget,
                  Image* img, std::vector<JSAMPLE>* scratch) {
  if (setjmp(err->jump)) return Outcome::Failed;

  jpeg_read_header(cinfo, TRUE);
  Layout layout = Layout::RGB8;
  bool cmyk = false;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      layout = Layout::Grey8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default: cinfo->out_color_space = JCS_RGB; break;
  }
  *img = allocate_image(*budget, cinfo->image_width, cinfo->image_height, layout);
  if (cmyk) {
    budget->reserve(std::uint64_t{cinfo->image_width} * 4);
    scratch->resize(std::size_t{cinfo->image_width} * 4);
  }
  // libjpeg's whole-image buffers (progressive and multi-scan files) share
  // what is left of the ceiling; past it libjpeg fails with its own error.
  cinfo->mem->max_memory_to_use = static_cast<long>(budget->remaining());

  jpeg_start_decompress(cinfo);
  if (src->exhausted) return Outcome::Truncated;
  if (cinfo->output_width != img->width || cinfo->output_height != img->height ||
      cinfo->output_components != static_cast<int>(cmyk ? 4 : channels(layout))) {
    return Outcome::Failed;
  }
  // Adobe's CMYK JPEGs store inverted values (255 = no ink).
  const bool inverted = cinfo->saw_Adobe_marker;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    JSAMPROW row = cmyk ? scratch->data() : img->row(y);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return Outcome::Truncated;
    if (cmyk) {
      std::uint8_t* out = img->row(y);
      for (JDIMENSION x = 0; x < img->width; ++x) {
        unsigned c = row[4 * x], m = row[4 * x + 1], ye = row[4 * x + 2], k = row[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        out[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
        out[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[3 * x + 2] = static_cast<std::uint8_t>((ye * k + 127) / 255);
      }
    }
  }
  // Reading ahead into the missing end marker is harmless; running out of
  // data while pixels still needed it is not.
  if (src->exhausted && err->hit_marker) return Outcome::Truncated;
  return Outcome::Ok;
}

}  // namespace

Image jpeg(Bytes in, DecodeBudget& budget) {
  Decompress d;
  ErrorManager err;
  d.cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error_exit;
  err.pub.emit_message = on_message;
  if (setjmp(err.jump)) throw DecodeError(err.message);
  jpeg_create_decompress(&d.cinfo);

  SourceManager src;
  src.pub.init_source = src_init;
  src.pub.fill_input_buffer = src_fill;
  src.pub.skip_input_data = src_skip;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = src_term;
  src.pub.next_input_byte = in.data();
  src.pub.bytes_in_buffer = in.size();
  d.cinfo.src = &src.pub;

  Image img;
  std::vector<JSAMPLE> scratch;
  switch (read_jpeg(&d.cinfo, &err, &src, &budget, &img, &scratch)) {
    case Outcome::Ok: return img;
    case Outcome::Truncated: throw DecodeError("JPEG data ends early");
    case Outcome::Failed: break;
  }
  throw DecodeError(err.message[0] ? err.message : "JPEG decoder produced an unexpected layout");
}

}  // namespace vemra::commands::decoders
