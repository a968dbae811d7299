/*
 * Builds the interface's start-time values by laying the environment over an optional JSON file,
 * one known name at a time, and wraps the result in a script that fixes it on the window object;
 * page_config's output is what page_config_script expects.
 */
#include "app/page_config.hpp"

#include <array>
#include <fstream>
#include <utility>

namespace vemra::app {

namespace {

// The interface's name for each value, and the variable that gives it.
constexpr std::array<std::pair<const char*, const char*>, 8> kNames{{
    {"backendUrl", "VEMRA_BACKEND_URL"},
    {"publishableKey", "VEMRA_PUBLISHABLE_KEY"},
    {"storagePublicBase", "VEMRA_STORAGE_PUBLIC_BASE"},
    {"platformAdminId", "VEMRA_PLATFORM_ADMIN_ID"},
    {"helpUrl", "VEMRA_HELP_URL"},
    {"videoService", "VEMRA_VIDEO_SERVICE"},
    {"faviconService", "VEMRA_FAVICON_SERVICE"},
    {"webUrl", "VEMRA_WEB_URL"},
}};

// Any failure gives an empty object: a file that cannot be opened, a parse error (exceptions are
// off, so parse returns a discarded value) or a top-level value that is not an object.
nlohmann::json read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::object();
  auto parsed = nlohmann::json::parse(in, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

// For each name, a non-empty variable wins; an unset or empty one falls back to the file's value
// if that is a non-empty string, otherwise the name is left out. An empty getenv function skips
// the environment entirely.
nlohmann::json page_config(const std::filesystem::path& config_file, const Getenv& getenv) {
  nlohmann::json file = config_file.empty() ? nlohmann::json::object() : read_file(config_file);
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, variable] : kNames) {
    const char* env = getenv ? getenv(variable) : nullptr;
    if (env && *env) {
      out[name] = env;
    } else if (auto it = file.find(name); it != file.end() && it->is_string() && !it->get<std::string>().empty()) {
      out[name] = *it;
    }
  }
  return out;
}

std::string page_config_script(const nlohmann::json& config) {
  // JSON text is a valid script expression; replacement characters stand in for invalid UTF-8.
  return "Object.defineProperty(window,'__VEMRA_CONFIG__',{value:Object.freeze(" +
         config.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
         "),enumerable:false,configurable:false,writable:false});\n";
}

}  // namespace vemra::app
