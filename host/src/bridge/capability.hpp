// Which commands each window's page may call. Anything not listed is refused.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::bridge {

class AllowList {
 public:
  void grant(std::string window, std::vector<std::string> commands);
  bool allows(std::string_view window, std::string_view command) const;
  std::size_t size(std::string_view window) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> granted_;
};

// The capability of window "main": the platform services the interface uses and
// the host's own commands. Local paths cannot be opened and the process cannot
// be ended from the page.
std::vector<std::string> main_window_commands();

}  // namespace vemra::bridge
