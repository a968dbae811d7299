// In-process host figures:
//   vemra-bench-inprocess assets <dist>     median time to answer the main script module, against
//                                           reading the same file from the interface build on disk
//   vemra-bench-inprocess compress <file>   median CPU time of compress_to_webp on the file (2048, 0.7),
//                                           exit status 2 when the host has no native commands
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/serve.hpp"
#include <cstdlib>
#include <fstream>
#include <iterator>
#if VEMRA_HAVE_COMMANDS
#include <ctime>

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
  if (argc == 3 && std::strcmp(argv[1], "assets") == 0) {
    keep_memory_for_serving();  // as the host does at start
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
    // Baseline: what a server of the plain build does for the same request.
    const std::string file = std::string(argv[2]) + path;
    const double disk_ms = median_ms(51, [&] {
      std::ifstream in(file, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
      if (bytes.size() != main_size) std::abort();
    });
    std::printf("host_asset_serve_main_module_median: %.3f ms\n", ms);
    std::printf("disk_read_main_module_median: %.3f ms\n", disk_ms);
    std::printf("host_asset_serve_vs_disk_read_ratio: %.2f x\n", ms / disk_ms);
    std::printf("host_asset_main_module_size: %zu bytes (%zu compressed)\n", main_size, main_module->size);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "compress") == 0) {
#if VEMRA_HAVE_COMMANDS
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // CPU time, not wall time: the figure must hold on a busy machine too.
    std::vector<double> cpu;
    for (int i = 0; i < 5; ++i) {
      timespec a{}, b{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
      auto r = vemra::commands::compress_to_webp(bytes, 0.7f, 2048);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
      if (!std::holds_alternative<std::vector<std::uint8_t>>(r)) return 1;
      cpu.push_back((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.1f\n", cpu[cpu.size() / 2]);
    return 0;
#else
    return 2;
#endif
  }
  std::fprintf(stderr, "usage: vemra-bench-inprocess assets <dist> | compress <file>\n");
  return 2;
}
