/*
 * Keeps a map from window label to WindowState and moves it to and from a JSON object keyed by
 * label. load replaces the whole map from the file, put merges chosen fields of one window into
 * it, and get reads one record. save writes the map back through replace_file_atomically, and
 * nothing reaches the file until save is called.
 */
#include "services/window_state.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "services/atomic_file.hpp"

namespace vemra::services {

namespace {

using json = nlohmann::json;

template <class T>
void read(const json& o, const char* name, T& out) {
  auto it = o.find(name);
  if (it == o.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else {
    if (it->is_number_integer() && it->get<long long>() >= -1000000 && it->get<long long>() <= 1000000)
      out = static_cast<T>(it->get<long long>());
  }
}

}  // namespace

std::string WindowStateStore::load() {
  // The map is cleared first, so a missing or unreadable file leaves an empty store rather than
  // stale records.
  states_.clear();
  std::ifstream in(file_, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  const json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return "estado de ventana ilegible en " + file_.string();
  for (const auto& [label, o] : doc.items()) {
    // Entries that are not objects are skipped, and the other labels still load.
    if (!o.is_object()) continue;
    WindowState s;
    read(o, "width", s.width);
    read(o, "height", s.height);
    read(o, "x", s.x);
    read(o, "y", s.y);
    read(o, "maximized", s.maximized);
    read(o, "visible", s.visible);
    read(o, "decorated", s.decorated);
    read(o, "fullscreen", s.fullscreen);
    states_[label] = s;
  }
  return {};
}

std::string WindowStateStore::save() const {
  json doc = json::object();
  for (const auto& [label, s] : states_)
    doc[label] = {{"width", s.width},         {"height", s.height},   {"x", s.x},
                  {"y", s.y},                 {"maximized", s.maximized}, {"visible", s.visible},
                  {"decorated", s.decorated}, {"fullscreen", s.fullscreen}};
  std::error_code ec;
  // The configuration folder may not exist yet on the first save.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return "no se pudo crear " + file_.parent_path().string() + ": " + ec.message();
  const std::string text = doc.dump(2) + "\n";
  return replace_file_atomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<WindowState> WindowStateStore::get(const std::string& label) const {
  auto it = states_.find(label);
  return it == states_.end() ? std::nullopt : std::optional<WindowState>(it->second);
}

void WindowStateStore::put(const std::string& label, const WindowState& state, std::uint32_t flags) {
  // operator[] creates a default record for a new label, so fields not named by flags keep
  // WindowState's defaults, such as visible being true.
  WindowState& s = states_[label];
  // With kStatePosition alone, only x and y change.
  if (flags & kStateSize) s.width = state.width, s.height = state.height;
  if (flags & kStatePosition) s.x = state.x, s.y = state.y;
  if (flags & kStateMaximized) s.maximized = state.maximized;
  if (flags & kStateVisible) s.visible = state.visible;
  if (flags & kStateDecorations) s.decorated = state.decorated;
  if (flags & kStateFullscreen) s.fullscreen = state.fullscreen;
}

}  // namespace vemra::services
