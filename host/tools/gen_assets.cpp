// Builds the host's embedded asset table: compresses every file of a folder with
// Brotli (quality 11), searches a minimal perfect hash over the paths, and writes
// one C++ source defining the table. Identical files share one compressed blob.
//
//   vemra-gen-assets <folder> <output.cpp> <function name> [--require /path]...
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/perfect_hash.hpp"

namespace fs = std::filesystem;
using vemra::assets::build_perfect_hash;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("no se pudo leer " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string brotli(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("la compresión Brotli falló");
  out.resize(size);
  return out;
}

// C++ string literal text: printable characters as they are, the rest as three-digit
// octal escapes (which can never swallow a following digit).
void write_literal(std::ostream& out, std::string_view bytes) {
  out << '"';
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column >= 96) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << c;
      column += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
      column += 4;
    }
  }
  out << '"';
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 'sha256-…' source expressions for every inline <script> of the entry page.
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  const std::string l = lower(html);
  std::size_t pos = 0;
  while ((pos = l.find("<script", pos)) != std::string::npos) {
    const std::size_t tag_end = l.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::string tag = l.substr(pos, tag_end - pos);
    const std::size_t close = l.find("</script", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src") == std::string::npos && tag.find("\tsrc") == std::string::npos &&
        tag.find("\nsrc") == std::string::npos) {
      const std::string body = html.substr(tag_end + 1, close - tag_end - 1);
      unsigned char digest[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
      char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
      sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
      hashes.push_back("'sha256-" + std::string(b64) + "'");
    }
    pos = close + 1;
  }
  return hashes;
}

}  // namespace

int main(int argc, char** argv) try {
  std::vector<std::string> required;
  for (int i = 4; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--require") required.push_back(argv[i + 1]);
  if (argc < 4 || (argc - 4) % 2 != 0 || required.size() * 2 != static_cast<std::size_t>(argc - 4)) {
    std::cerr << "uso: vemra-gen-assets <carpeta> <salida.cpp> <nombre de función> [--require /ruta]...\n";
    return 2;
  }
  if (sodium_init() < 0) throw std::runtime_error("libsodium no se pudo iniciar");
  const fs::path root = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];
  if (!fs::is_directory(root)) throw std::runtime_error("no existe la carpeta " + root.string());

  std::map<std::string, fs::path> files;  // sorted by key: deterministic output
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    if (!e.is_regular_file()) continue;
    files.emplace("/" + fs::relative(e.path(), root).generic_string(), e.path());
  }
  for (const auto& r : required)
    if (!files.count(r)) throw std::runtime_error(root.string() + " no contiene " + r + " (¿se construyó la interfaz?)");

  std::vector<std::string> keys;
  std::vector<std::size_t> blob_of;              // per key
  std::vector<std::string> blobs;                // compressed, unique
  std::map<std::string, std::size_t> blob_by_source;
  std::string entry_html;
  for (const auto& [key, path] : files) {
    std::string source = read_file(path);
    if (key == "/index.html") entry_html = source;
    auto [it, inserted] = blob_by_source.try_emplace(source, blobs.size());
    if (inserted) blobs.push_back(brotli(source));
    keys.push_back(key);
    blob_of.push_back(it->second);
  }

  std::vector<std::string_view> key_views(keys.begin(), keys.end());
  const auto phf = build_perfect_hash(key_views);
  if (!phf) throw std::runtime_error("no se encontró un hash perfecto para las rutas");
  std::vector<std::size_t> slot_to_key(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k)
    slot_to_key[vemra::assets::phf_slot(vemra::assets::phf_hash(phf->seed, keys[k]), phf->displacements,
                                        keys.size())] = k;

  std::string csp;
  for (const auto& h : inline_script_hashes(entry_html)) csp += (csp.empty() ? "" : " ") + h;

  std::ostringstream out;
  out << "// Generated by vemra-gen-assets from the interface build; do not edit.\n"
      << "#include \"assets/asset_table.hpp\"\n\nnamespace vemra::assets {\nnamespace {\n\n";
  for (std::size_t b = 0; b < blobs.size(); ++b) {
    out << "constexpr char kBlob" << b << "[] =\n    ";
    write_literal(out, blobs[b]);
    out << ";\n\n";
  }
  out << "constexpr std::uint32_t kDisplacements[] = {";
  for (std::size_t i = 0; i < phf->displacements.size(); ++i) out << (i ? ", " : "") << phf->displacements[i] << "u";
  out << "};\n\nconstexpr AssetEntry kEntries[] = {\n";
  for (std::size_t slot = 0; slot < keys.size(); ++slot) {
    const std::size_t k = slot_to_key[slot];
    out << "    {";
    write_literal(out, keys[k]);
    out << ", kBlob" << blob_of[k] << ", " << blobs[blob_of[k]].size() << "u},\n";
  }
  out << "};\n\nconstexpr AssetTable kTable{" << phf->seed << "ull, kDisplacements, kEntries, ";
  write_literal(out, csp);
  out << "};\n\n}  // namespace\n\nconst AssetTable& " << function << "() noexcept { return kTable; }\n\n"
      << "}  // namespace vemra::assets\n";

  const std::string text = out.str();
  fs::create_directories(output.parent_path().empty() ? fs::path(".") : output.parent_path());
  std::ofstream(output, std::ios::binary) << text;
  std::size_t total = 0;
  for (const auto& b : blobs) total += b.size();
  std::cout << "vemra-gen-assets: " << keys.size() << " recursos, " << total << " bytes comprimidos\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "vemra-gen-assets: " << e.what() << "\n";
  return 1;
}
