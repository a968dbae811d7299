/*
 * Keeps, for each window name, the set of command names its page may call, and builds the standard
 * command list for one window. grant merges names into a window's set, allows answers whether a
 * window/command pair was granted, and size reports how many distinct names a window holds. Both
 * the map and its sets use transparent comparators, so lookups by string_view need no temporary
 * std::string.
 */
#include "bridge/capability.hpp"

namespace vemra::bridge {

// operator[] creates an empty set for a new window, so granting an empty list still registers the
// window; a repeated name collapses into one entry.
void AllowList::grant(std::string window, std::vector<std::string> commands) {
  auto& set = granted_[std::move(window)];
  for (auto& c : commands) set.insert(std::move(c));
}

// An unknown window and an ungranted command both answer false.
bool AllowList::allows(std::string_view window, std::string_view command) const {
  auto it = granted_.find(window);
  return it != granted_.end() && it->second.find(command) != it->second.end();
}

// Counts distinct names, so granting the same list twice leaves the size unchanged; an unknown
// window counts 0.
std::size_t AllowList::size(std::string_view window) const {
  auto it = granted_.find(window);
  return it == granted_.end() ? 0 : it->second.size();
}

// Plugin commands use the "plugin:<plugin>|<command>" form, while the host's own commands are bare
// names; allows matches the whole string exactly.
std::vector<std::string> main_window_commands() {
  std::vector<std::string> c = {
      "plugin:deep-link|get_current",
      "plugin:opener|open_url",
      "plugin:opener|reveal_item_in_dir",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
      "plugin:window-state|filename",
      "plugin:window-state|restore_state",
      "plugin:window-state|save_window_state",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:event|emit",
      "plugin:event|emit_to",
      "plugin:resources|close",
      "plugin:app|name",
      "plugin:app|version",
      "plugin:app|identifier",
      "plugin:webview|webview_size",
      "plugin:webview|webview_position",
      "plugin:window|internal_toggle_maximize",
      "plugin:window|start_dragging",
      // own commands
      "get_disk_space",
      "compress_to_webp",
      "plugin:credentials|save_password",
      "plugin:credentials|get_password",
      "plugin:credentials|delete_password",
      "plugin:local-files|documents_dir",
      "plugin:local-files|create_dir",
      "plugin:local-files|write_file",
      "plugin:local-files|exists",
      "plugin:local-files|file_url",
      "plugin:local-files|remove_copies",
  };
  // Read-only window queries.
  for (const char* q : {"scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
                        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                        "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "title",
                        "theme", "current_monitor", "primary_monitor", "available_monitors", "cursor_position"})
    c.push_back(std::string("plugin:window|") + q);
  // 34 listed names plus the 21 window queries give 55 entries.
  return c;
}

}  // namespace vemra::bridge
