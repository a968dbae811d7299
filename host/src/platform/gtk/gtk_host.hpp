// The GTK + WebKitGTK backend: application (single instance over D-Bus), the
// window "main" with its web view, the app's URI schemes, the bridge's message
// handler, downloads, pop-ups and automation (WebKitWebDriver).
#pragma once

#include <filesystem>
#include <memory>

#include "app/context.hpp"
#include "platform/platform.hpp"

namespace vemra::platform::gtk {

class GtkHost final : public Shell {
 public:
  GtkHost(const app::GeneratedContext& context, std::filesystem::path executable);
  ~GtkHost() override;

  // Runs until the main window closes (or hands the command line to the running
  // instance and returns). Answers the process's exit status; throws when the
  // display cannot be opened.
  int run(int argc, char** argv);

  void post(std::function<void()> task) override;
  std::string open_uri(const std::string& uri) override;
  std::string reveal(const std::filesystem::path& path) override;
  void restart() override;
  std::filesystem::path config_dir() const override;
  std::filesystem::path documents_dir() const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vemra::platform::gtk
