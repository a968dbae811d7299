// Line-oriented logging to stderr (the lifecycle script sends it to the data folder's log).
#pragma once

#include <string_view>

namespace vemra::log {

void info(std::string_view line);
void warn(std::string_view line);
void error(std::string_view line);

}  // namespace vemra::log
