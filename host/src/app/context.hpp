// The generated context: configuration, embedded asset table, window capability
// and icons, assembled once at start before the window exists.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "assets/asset_table.hpp"
#include "bridge/capability.hpp"

namespace vemra::app {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string description;
  std::string app_id;
  std::string deep_link_scheme;
  std::string web_url;
  std::string update_endpoint;
  std::string update_public_key;
};

struct GeneratedContext {
  AppConfig config;
  const assets::AssetTable* assets = nullptr;
  const assets::AssetTable* icons = nullptr;  // host/icons: "/32x32.png", …
  bridge::AllowList capability;
};

inline constexpr const char* kBundleIcons[] = {"/32x32.png", "/128x128.png", "/128x128@2x.png",
                                               "/icon.icns", "/icon.ico"};

// Throws when a piece is missing (no entry page, an icon absent).
GeneratedContext build_generated_context(const assets::AssetTable& assets, const assets::AssetTable& icons);

inline constexpr std::size_t kContextStackBytes = 8u << 20;
inline constexpr int kContextFailureStatus = 101;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Answers 0, or
// kContextFailureStatus after writing one line to `err` (thread not created, or
// `build` threw).
int run_with_large_stack(const std::function<void()>& build, std::FILE* err);

}  // namespace vemra::app
