// One remembered password per e-mail address, kept in the operating system's
// credential store under the product's name (never in a plain file).
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vemra::services {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::string save(const std::string& email, const std::string& password) = 0;  // "" on success
  virtual std::variant<std::optional<std::string>, std::string> get(const std::string& email) = 0;
  virtual std::string remove(const std::string& email) = 0;  // removing nothing is success
};

}  // namespace vemra::services
