#pragma once

#include <string>
#include <string_view>

namespace vemra::bridge {

// Name of the script message handler the page posts to.
inline constexpr const char* kMessageHandler = "vemra";

// The page-side bridge, injected at document start into the app's own top frame.
// `token` is a per-process secret the script keeps in a closure: embedded frames
// of other origins can reach the message handler, but not the token.
std::string bridge_script(std::string_view token);

}  // namespace vemra::bridge
