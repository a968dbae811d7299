// Vemra desktop host: one window whose content is the interface, served from the
// table embedded in this executable, plus the host services the interface calls.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/context.hpp"
#include "app/startup_trace.hpp"
#include "assets/serve.hpp"
#include "platform/gtk/gtk_host.hpp"

namespace vemra::assets {
const AssetTable& bundle_icons() noexcept;
}

int main(int argc, char** argv) {
  using namespace vemra;
  app::trace_startup("main");

  assets::keep_memory_for_serving();

  // The updater replaces this file in place, so remember where it is before anything changes.
  std::error_code ec;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) executable = std::filesystem::absolute(argv[0], ec);

  // Services and the command dispatcher (window state, opener, deep links,
  // updater, process, own commands) are registered by the host in that order;
  // the context they all read is built first, on a thread with a large stack.
  app::GeneratedContext context;
  if (const int status = app::run_with_large_stack(
          [&] { context = app::build_generated_context(assets::embedded_assets(), assets::bundle_icons()); }, stderr);
      status != 0)
    return status;
  app::trace_startup("generated context built");

  try {
    platform::gtk::GtkHost host(context, executable);
    const int status = host.run(argc, argv);
    if (status != 0) std::fprintf(stderr, "error al iniciar la aplicación Vemra (estado %d)\n", status);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error al iniciar la aplicación Vemra: %s\n", e.what());
    return 1;
  }
}
