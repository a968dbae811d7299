/*
 * Maps slash-separated relative paths onto real paths under root_ and does file work there. Every
 * public operation first goes through resolve, which rejects empty, absolute, dot and backslash
 * segments. resolve also replaces each symlink on the way with its real target and refuses any
 * link that leads outside the root's real location. Writes go through replace_file_atomically.
 * url_for builds the matching URL for the app's local-file scheme.
 */
#include "services/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "services/atomic_file.hpp"

namespace vemra::services {

namespace fs = std::filesystem;

namespace {

// 1 GiB; larger files are refused by read_file before anything is allocated.
constexpr std::uint64_t kMaxReadBytes = 1ull << 30;

// Compares path elements, not characters: root /r/Vemra contains /r/Vemra/x and /r/Vemra itself,
// but not /r/VemraX.
bool inside(const fs::path& candidate, const fs::path& root) {
  auto c = candidate.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // trailing separator
    if (c == candidate.end() || *c != *r) return false;
  }
  return true;
}

// Splits "a/b/" into ["a","b"]. It rejects "a//b" and a lone "/" or "//" suffix. The <= bound lets
// the loop look once past a final slash.
std::variant<std::vector<std::string>, std::string> segments_of(std::string_view relative) {
  if (relative.empty()) return std::string("ruta vacía");
  if (relative.find('\0') != std::string_view::npos) return std::string("la ruta contiene un carácter nulo");
  if (relative.find('\\') != std::string_view::npos) return std::string("la ruta contiene barras invertidas");
  if (relative.front() == '/') return std::string("la ruta debe ser relativa a Documentos/Vemra");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const auto slash = relative.find('/', start);
    const std::string_view seg =
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty()) {
      if (slash == std::string_view::npos && !out.empty()) break;  // one trailing slash is fine
      return std::string("la ruta contiene un segmento vacío");
    }
    if (seg == "." || seg == "..") return std::string("la ruta no puede contener «.» ni «..»");
    out.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::variant<fs::path, std::string> LocalFiles::resolve(std::string_view relative) const {
  auto segs = segments_of(relative);
  if (auto* err = std::get_if<std::string>(&segs)) return "ruta local rechazada: " + *err;

  std::error_code ec;
  // The root itself may be a link the user made (Documents on another disk): its
  // real location is the boundary.
  const fs::path root_real = fs::exists(root_, ec) ? fs::canonical(root_, ec) : root_;
  if (ec) return "no se pudo leer " + root_.string() + ": " + ec.message();

  fs::path current = root_real;
  for (const auto& seg : std::get<std::vector<std::string>>(segs)) {
    fs::path next = current / seg;
    struct stat st {};
    // lstat only sees the link itself. Segments that do not exist yet are appended unchanged, so
    // paths for new files resolve too.
    if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const fs::path target = fs::canonical(next, ec);
      if (ec || !inside(target, root_real))
        return "ruta local rechazada: " + std::string(relative) + " sale de " + root_.string();
      next = target;
    }
    current = std::move(next);
  }
  return current;
}

std::string LocalFiles::create_dir(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) return "no se pudo crear " + root_.string() + ": " + ec.message();
  // Checks the whole path once before creating anything.
  auto resolved = resolve(relative);
  if (auto* err = std::get_if<std::string>(&resolved)) return *err;
  // Each level is resolved again as it is made, so a link planted on the way is caught.
  auto segs = std::get<std::vector<std::string>>(segments_of(relative));
  std::string prefix;
  for (const auto& seg : segs) {
    prefix += (prefix.empty() ? "" : "/") + seg;
    auto level = resolve(prefix);
    if (auto* err = std::get_if<std::string>(&level)) return *err;
    const fs::path& dir = std::get<fs::path>(level);
    // EEXIST is accepted, and the next check then requires that the existing entry is a folder.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
      return "no se pudo crear " + dir.string() + ": " + std::strerror(errno);
    if (!fs::is_directory(dir, ec)) return dir.string() + " no es una carpeta";
  }
  return {};
}

std::string LocalFiles::write_file(std::string_view relative, std::span<const std::uint8_t> bytes) const {
  auto resolved = resolve(relative);
  if (auto* err = std::get_if<std::string>(&resolved)) return *err;
  const fs::path& path = std::get<fs::path>(resolved);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path.string() + " es una carpeta";
  // Parent folders are not created here; create_dir must run first.
  if (!fs::is_directory(path.parent_path(), ec)) return "no existe la carpeta " + path.parent_path().string();
  return replace_file_atomically(path, bytes, 0644);
}

std::variant<bool, std::string> LocalFiles::exists(std::string_view relative) const {
  auto resolved = resolve(relative);
  if (auto* err = std::get_if<std::string>(&resolved)) return *err;
  struct stat st {};
  // Any stat failure counts as absent. stat follows a final link, whose target resolve has already
  // checked.
  return ::stat(std::get<fs::path>(resolved).c_str(), &st) == 0;
}

std::variant<std::vector<std::uint8_t>, std::string> LocalFiles::read_file(std::string_view relative) const {
  auto resolved = resolve(relative);
  if (auto* err = std::get_if<std::string>(&resolved)) return *err;
  const fs::path& path = std::get<fs::path>(resolved);
  // O_NOFOLLOW refuses a final link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "no se pudo abrir " + path.string() + ": " + std::strerror(errno);
  struct stat st {};
  // Only regular files up to kMaxReadBytes are read, and the size comes from the open descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
    ::close(fd);
    return path.string() + " no es un archivo legible";
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Trimmed to the bytes actually read, so a file that shrank after fstat comes back shorter.
  bytes.resize(done);
  return bytes;
}

std::string LocalFiles::remove_copies(std::string_view key) const {
  auto segs = segments_of(key);
  if (auto* err = std::get_if<std::string>(&segs)) return "ruta local rechazada: " + *err;
  const std::string& last = std::get<std::vector<std::string>>(segs).back();
  // "photo.jpg" gives the stem "photo", and a name without a dot is its own stem. ".hidden" gives
  // an empty stem and is refused.
  const std::string stem = last.substr(0, last.rfind('.'));
  if (stem.empty()) return "ruta local rechazada: la clave no nombra un archivo";

  // For "a/b/photo.jpg" this keeps "a/b/"; resolve accepts the trailing slash.
  const std::string_view folder = key.substr(0, key.size() - last.size());
  std::error_code ec;
  fs::path dir = root_;
  if (!folder.empty()) {
    auto resolved = resolve(folder);
    if (auto* err = std::get_if<std::string>(&resolved)) return *err;
    dir = std::get<fs::path>(resolved);
  } else if (fs::exists(root_, ec)) {
    dir = fs::canonical(root_, ec);
  }
  // A missing folder means nothing to delete, which counts as success.
  if (!fs::is_directory(dir, ec)) return {};

  std::string failed;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Matches the stem alone or the stem plus exactly one extension. For stem "photo", "photo.png"
    // matches, but "photo.x.png" and "photos.png" do not.
    const bool named = name == stem || (name.size() > stem.size() + 1 && name.compare(0, stem.size(), stem) == 0 &&
                                        name[stem.size()] == '.' && name.find('.', stem.size() + 1) == std::string::npos);
    // Links are removed themselves, never what they point at; folders stay.
    std::error_code kind;
    const bool folder = entry.is_directory(kind) && !entry.is_symlink(kind);
    if (!named || folder) continue;
    // Deletion goes on past failures; failed keeps only the last one.
    if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT)
      failed = "no se pudo borrar " + entry.path().string() + ": " + std::strerror(errno);
  }
  // Set when the folder could not be opened, in which case the loop ran zero times.
  if (ec) return "no se pudo leer " + dir.string() + ": " + ec.message();
  return failed;
}

std::string LocalFiles::url_for(std::string_view relative) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = std::string(kLocalFileScheme) + "://local/";
  // Every byte outside letters, digits, "-_.~" and "/" is percent-encoded. "mi foto.jpg" becomes
  // "mi%20foto.jpg", and the UTF-8 bytes of "ñ" become "%C3%B1".
  for (unsigned char c : relative) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

}  // namespace vemra::services
