// get_disk_space: `df -k /`, parsed from its second line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "commands.hpp"

extern char** environ;

namespace vemra::commands {
namespace {

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text;
}

// Offset of the first invalid UTF-8 byte, or nothing when the text is valid.
std::optional<std::size_t> invalid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
      return i;
    }
    if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
    }
    i += len;
  }
  return std::nullopt;
}

// Length of the Unicode white-space character at s[i] (valid UTF-8), or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto next = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (c == 0xC2 && (next(1) == 0x85 || next(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && next(1) == 0x9A && next(2) == 0x80) return 3;     // U+1680
  if (c == 0xE2 && next(1) == 0x80) {  // U+2000..200A, U+2028, U+2029, U+202F
    const unsigned t = next(2);
    if (t <= 0x8A || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
  }
  if (c == 0xE2 && next(1) == 0x81 && next(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && next(1) == 0x80 && next(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < line.size()) {
    if (const std::size_t n = space_at(line, i)) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

// A count of 1024-byte blocks as bytes: digits with at most one leading "+".
std::optional<std::uint64_t> kib_to_bytes(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // A count whose byte figure does not fit is as unreadable as a word.
  if (v > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
  return v * 1024;
}

}  // namespace

Result<DiskSpace> parse_df_output(std::string_view output) {
  if (const auto bad = invalid_utf8(output)) {
    return "invalid utf-8 sequence at byte " + std::to_string(*bad) + " of the df output";
  }
  DiskSpace space{kDefaultTotalBytes, kDefaultFreeBytes};
  const std::size_t first_end = output.find('\n');
  if (first_end == std::string_view::npos) return space;
  std::string_view line = output.substr(first_end + 1);
  if (line.empty()) return space;  // a trailing line feed ends the first line, it does not open a second
  line = line.substr(0, line.find('\n'));
  const auto f = fields(line);
  if (f.size() < 4) return space;
  if (const auto total = kib_to_bytes(f[1])) space.total = *total;
  if (const auto free = kib_to_bytes(f[3])) space.free = *free;
  return space;
}

Result<DiskSpace> get_disk_space() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno_text(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char arg0[] = "df", arg1[] = "-k", arg2[] = "/";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH itself: no shell is involved.
  const int err = posix_spawnp(&pid, "df", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return errno_text(err);
  }

  std::string output;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return parse_df_output(output);
}

}  // namespace vemra::commands
