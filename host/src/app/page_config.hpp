// The interface's start-time configuration: which backend it talks to (address, publishable
// key, object store address) and the other values the interface otherwise takes from its build.
// Read when the host starts, from the environment (VEMRA_BACKEND_URL, ...) over the file
// config.json in the host's configuration folder, and injected into the page beside the bridge
// as window.__VEMRA_CONFIG__; values left out keep the interface's build-time defaults.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vemra::app {

using Getenv = std::function<const char*(const char*)>;

// Only the known names, only non-empty texts; a file that cannot be read or parsed counts as
// absent (the host still starts, on the build's defaults).
nlohmann::json page_config(const std::filesystem::path& config_file, const Getenv& getenv);

// A script that defines window.__VEMRA_CONFIG__ (frozen) before the page's own scripts run.
std::string page_config_script(const nlohmann::json& config);

}  // namespace vemra::app
