// In-process host figures:
//   vemra-bench-inprocess assets            median time to answer the main script module
//   vemra-bench-inprocess compress <file>   median time of compress_to_webp on the file (2048, 0.7)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/serve.hpp"
#if VEMRA_HAVE_COMMANDS
#include "commands/commands.hpp"
#endif

namespace {

template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vemra::assets;
  if (argc >= 2 && std::strcmp(argv[1], "assets") == 0) {
    // The main module: the largest script under /assets/.
    const AssetEntry* main_module = nullptr;
    std::size_t main_size = 0;
    for (const auto& e : embedded_assets().entries) {
      if (!e.path.starts_with("/assets/") || !e.path.ends_with(".js")) continue;
      auto served = serve_asset(embedded_assets(), e.path);
      const std::size_t size = std::get<ServedAsset>(served).body.size();
      if (size > main_size) main_module = &e, main_size = size;
    }
    if (!main_module) return 1;
    const std::string path(main_module->path);
    const double ms = median_ms(51, [&] { (void)serve_asset(embedded_assets(), path); });
    std::printf("host_asset_serve_main_module_median: %.3f ms\n", ms);
    std::printf("host_asset_main_module_size: %zu bytes (%zu compressed)\n", main_size, main_module->size);
    return 0;
  }
#if VEMRA_HAVE_COMMANDS
  if (argc == 3 && std::strcmp(argv[1], "compress") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    bool ok = true;
    const double ms = median_ms(5, [&] {
      auto r = vemra::commands::compress_to_webp(bytes, 0.7f, 2048);
      ok = ok && std::holds_alternative<std::vector<std::uint8_t>>(r);
    });
    if (!ok) return 1;
    std::printf("%.1f\n", ms);
    return 0;
  }
#endif
  std::fprintf(stderr, "usage: vemra-bench-inprocess assets | compress <file>\n");
  return 2;
}
