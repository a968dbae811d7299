#include "core/secrets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/crypto.hpp"

namespace vemra {

namespace {

// Creates the file only if it does not exist yet (O_EXCL), so two starts never race to
// different values; either way the file's content is returned.
std::string ensure_file(const std::string& path, const std::string& fresh) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    std::string line = fresh + "\n";
    ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) {
      ::unlink(path.c_str());
      throw std::runtime_error("could not write " + path);
    }
  } else if (errno != EEXIST) {
    throw std::runtime_error("could not create " + path + ": " + std::strerror(errno));
  }
  return read_secret_file(path);
}

}  // namespace

std::string read_secret_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("could not read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.empty()) throw std::runtime_error(path + " is empty");
  return s;
}

Secrets Secrets::load_or_create(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("could not create " + dir + ": " + std::strerror(errno));
  }
  Secrets s;
  s.jwt_secret = ensure_file(dir + "/jwt_secret", crypto::random_token(48));
  // 46 characters: a fixed 15-character prefix and 31 random letters and digits.
  s.publishable_key = ensure_file(dir + "/publishable_key", "sb_publishable_" + crypto::random_alnum(31));
  s.mail_key = ensure_file(dir + "/mail_key", crypto::random_alnum(32));
  return s;
}

}  // namespace vemra
