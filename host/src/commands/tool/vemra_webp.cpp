// vemra-webp: the host's native commands on files, for checks and benchmarks.
//   vemra-webp IN OUT QUALITY MAXDIM   compress IN to a WebP file OUT
//   vemra-webp --disk-space            print total and free bytes of "/"
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "commands.hpp"

namespace {

// Prints the usage text to stderr and returns 2, so a usage error has a different exit code from a
// failed operation, which returns 1.
int usage() {
  std::cerr << "usage: vemra-webp IN OUT QUALITY MAXDIM\n"
               "       vemra-webp --disk-space\n";
  return 2;
}

// Succeeds only when strtof reads the whole string without a range error. For example, "80" gives
// 80.0, while "80x" stops at 'x' and "" leaves end at s, so both fail. errno is cleared first
// because strtof sets it only when something fails.
bool parse_quality(const char* s, float& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtof(s, &end);
  return end != s && *end == '\0' && errno == 0;
}

bool parse_max_dim(const char* s, std::uint32_t& out) {
  // The first character must be a digit. strtoull itself would skip leading spaces and accept a
  // '-' that turns "-1" into a huge unsigned value.
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s, &end, 10);
  // Rejects trailing text, ERANGE and anything wider than 32 bits. For example, "4294967296" fails
  // and "4294967295" passes.
  if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vemra::commands;
  // The disk query is recognised only as the sole argument. Any other shape falls through to the
  // four-argument form.
  if (argc == 2 && std::string(argv[1]) == "--disk-space") {
    const auto r = get_disk_space();
    if (const auto* err = std::get_if<std::string>(&r)) {
      std::cerr << *err << '\n';
      return 1;
    }
    const auto& d = std::get<DiskSpace>(r);
    std::cout << "total " << d.total << "\nfree " << d.free << '\n';
    return 0;
  }
  float quality = 0;
  std::uint32_t max_dim = 0;
  if (argc != 5 || !parse_quality(argv[3], quality) || !parse_max_dim(argv[4], max_dim)) return usage();

  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 1;
  }
  // The extra parentheses around the first iterator stop this line from being parsed as a function
  // declaration. The whole file is read into memory.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto r = compress_to_webp(bytes, quality, max_dim);
  if (const auto* err = std::get_if<std::string>(&r)) {
    std::cerr << *err << '\n';
    return 1;
  }
  const auto& webp = std::get<std::vector<std::uint8_t>>(r);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(webp.data()), static_cast<std::streamsize>(webp.size()));
  out.close();
  // Checked after close so that a failed open, write or flush all show up. The stream keeps its
  // failbit from whichever step failed.
  if (!out) {
    std::cerr << "cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
