/*
 * Replaces a file through a hidden temporary sibling, so a failed write leaves the old file in
 * place and a successful one swaps names in one step.
 */
#include "services/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemra::services {

std::string replace_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                    unsigned new_mode) {
  struct stat st {};
  mode_t mode = static_cast<mode_t>(new_mode);
  // Only the permission bits are kept, including setuid, setgid and sticky (07777); the file type
  // bits are dropped.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string name = ".";
  // For example, /d/settings.json is written as /d/.settings.json.tmp-XXXXXX, and mkostemp fills
  // in the Xs.
  name.append(target.filename().string()).append(".tmp-XXXXXX");
  std::string temp = (target.parent_path() / name).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return "no se pudo escribir junto a " + target.string() + ": " + std::strerror(errno);
  // The message is built before close and unlink, which could overwrite errno.
  auto fail = [&](const char* what) {
    const std::string message = std::string(what) + " " + target.string() + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return message;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also fails, so the loop cannot spin forever.
    if (n <= 0) return fail("no se pudo escribir");
    done += static_cast<std::size_t>(n);
  }
  // The mode is set before the rename, so the target never shows mkostemp's private mode.
  if (::fchmod(fd, mode) != 0) return fail("no se pudieron fijar los permisos de");
  if (::fsync(fd) != 0) return fail("no se pudo guardar");
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string message = "no se pudo reemplazar " + target.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return message;
  }
  return {};
}

}  // namespace vemra::services
