#include "app/startup_trace.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vemra::app {

namespace {

double ms(const timespec& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6; }

// When the process was exec'd, in ms of CLOCK_BOOTTIME (its start time in
// /proc/self/stat counts clock ticks since boot, the same clock).
double exec_time_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  const char* p = text.c_str() + close + 2;
  for (int field = 3; field < 22 && *p; ++p)  // field 22 is starttime
    if (*p == ' ') ++field;
  return static_cast<double>(std::strtoull(p, nullptr, 10)) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

const bool enabled = std::getenv("VEMRA_TRACE_STARTUP") != nullptr;

}  // namespace

bool startup_trace_enabled() { return enabled; }

void trace_startup(const char* what) {
  if (!enabled) return;
  static const double started = exec_time_ms();
  timespec wall, cpu;
  clock_gettime(CLOCK_BOOTTIME, &wall);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::fprintf(stderr, "vemra-trace: %8.1f ms, cpu %7.1f ms: %s\n", ms(wall) - started, ms(cpu), what);
}

}  // namespace vemra::app
