// The gateway's generated secrets: made on first start in the secrets folder (mode 600) and
// read from there afterwards. Nothing secret is ever built into the program.
#pragma once

#include <string>

namespace vemra {

struct Secrets {
  std::string jwt_secret;       // HS256 key for access tokens
  std::string publishable_key;  // the key every client call carries (apikey header)
  // Part of the outbox's address (/mail/<key>/…): the outbox shows sign-in links and codes, so
  // only whoever can read this folder (or was shown the address) may open it.
  std::string mail_key;

  // Reads them from `dir`, creating any that is missing.
  static Secrets load_or_create(const std::string& dir);
};

// Reads a whole small file, without a trailing newline; throws when it cannot be read.
std::string read_secret_file(const std::string& path);

}  // namespace vemra
