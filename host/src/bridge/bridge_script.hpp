#pragma once

#include <string>
#include <string_view>

namespace vemra::bridge {

// Where the page's bridge posts its calls, on the page's own origin, and the
// request header that carries each call's JSON (percent-encoded).
inline constexpr std::string_view kBridgePath = "/__vemra/ipc";
inline constexpr const char* kCallHeader = "X-Vemra-Call";

// The page-side bridge, injected at document start into the app's own top frame.
// Calls are POSTed to `endpoint`, a path of the page's own origin, in the form
// bridge/envelope.hpp describes. `token` is a per-process secret the script keeps in a
// closure: embedded frames of other origins can send requests, but not the token.
std::string bridge_script(std::string_view token, std::string_view endpoint);

}  // namespace vemra::bridge
