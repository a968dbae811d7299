// The platform-neutral heart of the host: owns the services, registers every
// command with the dispatcher, and carries bridge messages, events and channels
// between the pages and the services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/command.hpp"
#include "bridge/envelope.hpp"
#include "platform/platform.hpp"
#include "runtime/task_runtime.hpp"
#include "services/credentials.hpp"
#include "services/local_files.hpp"
#include "services/updater.hpp"
#include "services/window_state.hpp"

namespace vemra::app {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

class Host {
 public:
  Host(const GeneratedContext& context, platform::Shell& shell, std::unique_ptr<services::CredentialStore> credentials,
       std::filesystem::path executable);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The script injected at document start that defines window.__VEMRA_HOST__.
  const std::string& bridge_script() const { return bridge_script_; }

  // One call from a page's bridge: its JSON, and the reader of its request body
  // (the byte payloads), used only once the call has passed the token check.
  // `reply` is called exactly once, on the UI thread.
  void handle_call(const std::string& window, std::string_view call, const bridge::BodyReader& read_body,
                   std::function<void(bridge::Envelope)> reply);

  void attach(platform::Window& window);
  void detach(const std::string& label);
  // A new document was committed in `label`: the old page's listeners died with it.
  void page_loaded(const std::string& label);

  // URLs of the deep-link scheme the process was started with, and those that
  // arrive later (delivered to the pages as "deep-link://new-url").
  void set_launch_urls(std::vector<std::string> urls);
  void deep_links_received(std::vector<std::string> urls);

  // Sends an event to the listeners of every window, or only of `target`.
  void emit(const std::string& event, const bridge::json& payload, const std::string* target = nullptr);

  // Restores the remembered state of `window` (all kinds) and records it on close.
  void restore_window_state(platform::Window& window);
  void save_window_state(platform::Window& window);

  services::LocalFiles& local_files() { return local_files_; }
  const services::Updater& updater() const { return updater_; }
  bridge::Dispatcher& dispatcher() { return dispatcher_; }

 private:
  struct Listener {
    std::string window;
    std::string event;
    std::uint64_t id;
    std::uint64_t handler;
  };
  struct Update {
    services::Release release;
    std::optional<std::vector<std::uint8_t>> verified;
  };

  void register_commands();
  void deliver(const std::string& window, std::uint64_t handler, const bridge::json& message);
  platform::Window* window_for(const bridge::Args& args, const bridge::CallContext& ctx) const;
  std::shared_ptr<Update> update_for(const bridge::Args& args);

  const GeneratedContext& context_;
  platform::Shell& shell_;
  std::unique_ptr<services::CredentialStore> credentials_;
  std::string token_;
  std::string bridge_script_;
  runtime::TaskRuntime tasks_;
  bridge::Dispatcher dispatcher_;
  services::LocalFiles local_files_;
  services::WindowStateStore window_states_;
  services::Updater updater_;

  std::map<std::string, platform::Window*> windows_;
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_ = 1;
  std::optional<std::vector<std::string>> launch_urls_;

  std::mutex updates_mutex_;  // update resources are used from runtime tasks
  std::map<std::uint64_t, std::shared_ptr<Update>> updates_;
  std::uint64_t next_resource_ = 1;
};

bridge::Envelope encode_outcome(bridge::Outcome outcome);

}  // namespace vemra::app
