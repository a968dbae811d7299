/*
 * Writes each log line to stderr as a UTC timestamp, a level and the text, with a shared mutex so
 * lines from concurrent threads never mix.
 */
#include "core/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vemra::log {

namespace {
std::mutex g_mutex;

void write(const char* level, std::string_view line) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::lock_guard lock(g_mutex);
  // "%.*s" prints exactly line.size() bytes, because a string_view need not end in a NUL.
  std::fprintf(stderr, "%s %s %.*s\n", stamp, level, static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}
}  // namespace

void info(std::string_view line) { write("info", line); }
void warn(std::string_view line) { write("warn", line); }
void error(std::string_view line) { write("error", line); }

}  // namespace vemra::log
