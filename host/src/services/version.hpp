// Release versions ("1.2.3", "1.2.3-beta.1+build") and their ordering.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::services {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

std::optional<Version> parse_version(std::string_view text);  // a leading "v" is accepted
// <0, 0, >0 like strcmp; a pre-release sorts before its release.
int compare_versions(const Version& a, const Version& b);

}  // namespace vemra::services
