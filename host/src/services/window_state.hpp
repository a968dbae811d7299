// Remembered window geometry and state, one record per window label, kept in a
// JSON file in the application's configuration folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vemra::services {

enum StateFlags : std::uint32_t {
  kStateSize = 1u << 0,
  kStatePosition = 1u << 1,
  kStateMaximized = 1u << 2,
  kStateVisible = 1u << 3,
  kStateDecorations = 1u << 4,
  kStateFullscreen = 1u << 5,
  kStateAll = (1u << 6) - 1,
};

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowState {
  int width = 0, height = 0;  // inner size, logical pixels
  int x = 0, y = 0;           // outer position
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

class WindowStateStore {
 public:
  explicit WindowStateStore(std::filesystem::path file) : file_(std::move(file)) {}

  // A missing file is an empty store; an unreadable one too, with the reason returned.
  std::string load();
  // Written through a temporary file and a rename, so a crash never leaves half a file.
  std::string save() const;

  std::optional<WindowState> get(const std::string& label) const;
  // Merges the kinds named by `flags` into the remembered record.
  void put(const std::string& label, const WindowState& state, std::uint32_t flags);
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::map<std::string, WindowState> states_;
};

}  // namespace vemra::services
