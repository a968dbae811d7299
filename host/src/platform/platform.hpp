// The few things the host needs from the desktop platform. Services and the
// bridge only talk to these interfaces; each platform has its own folder
// (platform/gtk/ for Linux), so another backend plugs in without touching them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "services/window_state.hpp"

namespace vemra::platform {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual services::WindowState state() const = 0;
  virtual void apply_state(const services::WindowState& state, std::uint32_t flags) = 0;
  // Read-only queries by command name ("inner_size", "is_maximized", "theme", …);
  // nullopt for a name the platform does not know.
  virtual std::optional<nlohmann::json> query(const std::string& name) const = 0;
  virtual void toggle_maximize() = 0;
  virtual void start_dragging() = 0;
  // Runs script text in the page's own world (event and channel delivery).
  virtual void run_script(const std::string& script) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Runs `task` on the thread of the window's event loop; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Opens a URL with the system's default handler; "" on success.
  virtual std::string open_uri(const std::string& uri) = 0;
  // Shows a file in the system's file manager; "" on success.
  virtual std::string reveal(const std::filesystem::path& path) = 0;
  // Ends the event loop and starts the executable again once the window is gone.
  virtual void restart() = 0;

  virtual std::filesystem::path config_dir() const = 0;     // per-application
  virtual std::filesystem::path documents_dir() const = 0;  // the user's Documents folder
};

}  // namespace vemra::platform
