/*
 * Turns a request path into a served asset. The path is percent-decoded and looked up in the
 * table, falling back to the entry page. The entry's Brotli stream is decompressed, and its MIME
 * type is taken from the extension or, failing that, sniffed from the bytes. Between calls nothing
 * changes except the function-local constant tables.
 */
#include "assets/serve.hpp"

#include <brotli/decode.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace vemra::assets {

namespace {

// Returns the value of one hex digit in either case, or -1, which percent_decode treats as
// malformed.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the last path segment counts, so a dot in a folder name is ignored: "/a.b/file" gives an
// empty extension, and "/x/logo.PNG" gives "PNG".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// Returns false instead of reading past the end when the span is shorter than offset plus the
// magic.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t offset = 0) {
  return bytes.size() >= offset + magic.size() && std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// Accepts 1- to 4-byte sequences by lead byte (0xc2–0xdf, 0xe0–0xef, 0xf0–0xf4), each followed by
// the right number of 10xxxxxx bytes. It rejects ASCII control characters other than newline,
// carriage return, tab and form feed. An empty span counts as text.
bool is_utf8_text(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t c = bytes[i];
    std::size_t extra;
    if (c < 0x80) {
      if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') return false;
      ++i;
      continue;
    }
    if ((c & 0xe0) == 0xc0 && c >= 0xc2) extra = 1;
    else if ((c & 0xf0) == 0xe0) extra = 2;
    else if ((c & 0xf8) == 0xf0 && c <= 0xf4) extra = 3;
    else return false;
    // A sequence cut off by the end of the data fails: a two-byte lead at the last index gives i +
    // 1 >= size.
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Lowercases ASCII only and skips white space before the first kept character; later white space
// is kept, so "  <SVG x" gives "<svg x".
std::string lowercase_prefix(std::span<const std::uint8_t> bytes, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && s.size() < n; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (s.empty() && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) continue;  // leading white space
    s.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return s;
}

}  // namespace

// Bytes other than '%' pass unchanged, and "%2F" becomes '/' with either hex case. A '%' without
// two hex digits after it ("%2" at the end, "%zz") fails, and out then holds only what was decoded
// before it.
bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Copies the stream to the decoder 4096 bytes at a time and loops until the decoder reports
// success or error. Success also requires every input byte to be consumed, so bytes after the end
// of the stream are an error. Running out of input before the stream ends reports a truncated
// stream.
std::variant<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::string("sin memoria para el descompresor Brotli");

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, 4096> in_buf;
  std::array<std::uint8_t, 4096> out_buf;
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  for (;;) {
    // New input is copied only once the decoder has taken all of the previous chunk.
    if (avail_in == 0 && consumed < compressed.size()) {
      const std::size_t n = std::min(in_buf.size(), compressed.size() - consumed);
      std::memcpy(in_buf.data(), compressed.data() + consumed, n);
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is appended before the result is examined, so the bytes produced in the final round
    // are kept on success.
    out.insert(out.end(), out_buf.data(), next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0 || consumed != compressed.size()) return std::string("datos sobrantes tras el flujo Brotli");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == compressed.size()) return std::string("flujo Brotli truncado");
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::string("flujo Brotli no válido: ") +
               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()));
    }
  }
}

// Order matters. Binary signatures are checked first, then WebP (RIFF at offset 0 and WEBP at
// offset 8). Only data that passes the UTF-8 check is examined for markup, in its first 256
// lowercased characters. Any other text is text/plain.
std::string sniff_mime_type(std::span<const std::uint8_t> bytes) {
  // The two signatures containing NUL bytes are built with an explicit length, because a
  // string_view made from a plain literal stops at the first NUL.
  static const std::pair<std::string_view, std::string_view> magic[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"}, {"\xff\xd8\xff", "image/jpeg"},      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},            {std::string_view("\0asm", 4), "application/wasm"},
      {"%PDF-", "application/pdf"},       {"wOFF", "font/woff"},             {"wOF2", "font/woff2"},
      {std::string_view("\0\0\1\0", 4), "image/x-icon"}, {"BM", "image/bmp"},
  };
  for (const auto& [m, type] : magic)
    if (starts_with(bytes, m)) return std::string(type);
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return "image/webp";
  if (!is_utf8_text(bytes)) return "application/octet-stream";
  const std::string head = lowercase_prefix(bytes, 256);
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  // An XML prolog counts as SVG only if "<svg" appears within those 256 characters.
  if (head.starts_with("<svg") || (head.starts_with("<?xml") && head.find("<svg") != std::string::npos))
    return "image/svg+xml";
  if (head.starts_with("<?xml")) return "application/xml";
  return "text/plain";
}

// The extension is lowercased before matching, so "LOGO.PNG" is image/png; an unknown or missing
// extension falls through to sniffing.
std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  static const std::pair<std::string_view, std::string_view> by_extension[] = {
      {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
      {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"}, {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"webp", "image/webp"},       {"avif", "image/avif"},        {"ico", "image/x-icon"},
      {"bmp", "image/bmp"},         {"woff", "font/woff"},         {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},           {"txt", "text/plain"},
      {"pdf", "application/pdf"},   {"mp4", "video/mp4"},          {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},        {"xml", "application/xml"},    {"csv", "text/csv"},
      {"md", "text/markdown"},
  };
  std::string ext(extension_of(path));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [e, type] : by_extension)
    if (e == ext) return std::string(type);
  return sniff_mime_type(bytes);
}

// 16 << 20 is 16 MiB of top padding; the call exists only under glibc and does nothing elsewhere.
void keep_memory_for_serving() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

std::variant<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string path;
  // A malformed escape empties the path, which then serves the entry page just as "/" does.
  if (!percent_decode(request_path, path)) path.clear();  // malformed escapes: treat as unknown
  if (path.empty() || path == "/") path = std::string(kEntryPage);

  const AssetEntry* entry = table.find(path);
  // Unknown paths answer with the entry page, so the served path is then the entry page's key, not
  // the request path.
  if (!entry) entry = table.find(kEntryPage);
  if (!entry) return std::string("la tabla de recursos no contiene ") + std::string(kEntryPage);

  auto decoded = brotli_decompress(
      std::span(reinterpret_cast<const std::uint8_t*>(entry->data), entry->size));
  if (auto* err = std::get_if<std::string>(&decoded)) return "recurso " + std::string(entry->path) + ": " + *err;

  ServedAsset served;
  served.path = std::string(entry->path);
  served.body = std::move(std::get<std::vector<std::uint8_t>>(decoded));
  // The type comes from the table path, so a fallback answer is typed by the entry page's
  // extension.
  served.mime = mime_type_for(served.path, served.body);
  return served;
}

}  // namespace vemra::assets
