/*
 * Receives bridge calls from pages and checks each against a random per-process token. It then
 * reads the call body at the size the header announces, splits the body into blobs and hands the
 * command to the dispatcher, whose outcome is encoded as JSON for the reply. The constructor
 * builds the token, the page start script, the dispatcher and the services, then registers every
 * command. Each command runs either on the caller or on the task runtime. Host also keeps the
 * window map and listener list that emit and deliver use to push messages into pages through
 * run_script. Update resources are guarded by updates_mutex_ because runtime tasks touch them.
 */
#include "app/host.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "app/build_config.hpp"
#include "app/page_config.hpp"
#include "app/startup_trace.hpp"
#include "bridge/bridge_script.hpp"
#include "services/small_services.hpp"

#if VEMRA_HAVE_COMMANDS
#include "commands/commands.hpp"
#endif

namespace vemra::app {

using bridge::ArgSpec;
using bridge::ArgType;
using bridge::Args;
using bridge::CallContext;
using bridge::Command;
using bridge::json;
using bridge::Outcome;
using bridge::Runs;

namespace {

// 32 random bytes become 64 hex characters plus the terminating NUL that sodium_bin2hex writes, so
// hex converts straight to a string. sodium_init returns 1 when it was already initialised, which
// is not below 0, so repeated calls pass.
std::string random_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium no se pudo iniciar");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

// The target and architecture names are fixed at compile time and go into the updater settings in
// the constructor. An unlisted architecture reports "unknown".
const char* host_target() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

const char* host_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

// Accepts 1 to 200 characters drawn from ASCII letters, digits and - / : _. For example
// "app:ready" passes and "a b" fails on the space. listen, emit and emit_to all check the name
// before touching the listener list.
bool valid_event_name(const std::string& name) {
  return !name.empty() && name.size() <= 200 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

// Services report failure as a non-empty string and success as an empty one. This maps that
// convention onto an Outcome.
Outcome from_error(const std::string& error) { return error.empty() ? Outcome::success() : Outcome::failure(error); }

// Updater progress in the form the interface's module reads.
services::HttpProgress progress_to(const CallContext& ctx, const Args& args) {
  // Without an onEvent channel the returned progress function is empty, so the download reports
  // nothing to the page.
  if (!args.has("onEvent")) return {};
  const std::uint64_t channel = args.channel("onEvent");
  // The flag sits behind a shared pointer so every copy of the callback agrees on it. The first
  // chunk sends Started, with contentLength or null when the total is unknown, before its own
  // Progress message. Later chunks send only Progress.
  auto started = std::make_shared<bool>(false);
  return [ctx, channel, started](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    if (!*started) {
      *started = true;
      ctx.send(channel, {{"event", "Started"}, {"data", {{"contentLength", total ? json(*total) : json(nullptr)}}}});
    }
    ctx.send(channel, {{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
}

}  // namespace

// A success becomes {"ok":true,"value":…} and a failure becomes {"ok":false,"error":…}. The
// replace handler substitutes invalid UTF-8 instead of throwing, and non-ASCII text is kept as is.
// The blobs travel beside the JSON text rather than inside it.
bridge::Envelope encode_outcome(Outcome outcome) {
  json answer = outcome.ok ? json{{"ok", true}, {"value", std::move(outcome.value)}}
                           : json{{"ok", false}, {"error", std::move(outcome.error)}};
  return {answer.dump(-1, ' ', false, json::error_handler_t::replace), std::move(outcome.blobs)};
}

// Members initialise in declaration order, and bridge_script_ reads token_. This works only while
// token_ is declared before bridge_script_ in the class.
Host::Host(const GeneratedContext& context, platform::Shell& shell,
           std::unique_ptr<services::CredentialStore> credentials, std::filesystem::path executable)
    : context_(context),
      shell_(shell),
      credentials_(std::move(credentials)),
      token_(random_token()),
      // The interface's start-time configuration goes in beside the bridge, before any page script.
      bridge_script_(app::page_config_script(app::page_config(shell.config_dir() / "config.json", ::getenv)) +
                     bridge::bridge_script(token_, std::string(config::kAppOrigin) + std::string(bridge::kBridgePath))),
      dispatcher_(context.capability, tasks_, [&shell](std::function<void()> f) { shell.post(std::move(f)); },
                  [this](const std::string& window, std::uint64_t channel, json message) {
                    // Messages a command sends on a channel reach the page through deliver, by
                    // window label. The post callback hands work back to the shell's event loop.
                    deliver(window, channel, message);
                  }),
      local_files_(shell.documents_dir()),
      window_states_(shell.config_dir() / services::kWindowStateFileName),
      updater_(services::UpdaterSettings{context.config.update_endpoint, context.config.update_public_key,
                                         context.config.version, host_target(), host_arch(), "executable",
                                         std::move(executable)}) {
  // A failed load is only logged, and the host still starts.
  if (std::string err = window_states_.load(); !err.empty()) std::fprintf(stderr, "vemra: %s\n", err.c_str());
  // Registration comes last because the handlers capture this and use the service members, which
  // all exist by now.
  register_commands();
}

// Tasks still running use the services, so they finish before any member goes.
Host::~Host() { tasks_.shutdown(); }

void Host::handle_call(const std::string& window, std::string_view call, const bridge::BodyReader& read_body,
                       std::function<void(bridge::Envelope)> reply) {
  // Every rejection returns the same message, so the reply never says which check failed.
  const auto refuse = [&] { reply(encode_outcome(Outcome::failure("mensaje del puente rechazado"))); };
  // With exceptions off, bad JSON parses to a discarded value. field then returns null for every
  // name, and the token check refuses the call.
  const json header = json::parse(call, nullptr, false);
  const auto field = [&](const char* name) -> const json* {
    if (!header.is_object()) return nullptr;
    auto it = header.find(name);
    return it == header.end() ? nullptr : &*it;
  };
  const json* token = field("token");
  const json* command = field("cmd");
  const json* args = field("args");
  const json* lengths = field("blobs");
  // The lengths are compared first because sodium_memcmp compares a fixed length. Its comparison
  // time does not depend on where the bytes differ.
  const bool token_ok = token && token->is_string() && token->get_ref<const std::string&>().size() == token_.size() &&
                        sodium_memcmp(token->get_ref<const std::string&>().data(), token_.data(), token_.size()) == 0;
  if (!token_ok || !command || !command->is_string() || command->get_ref<const std::string&>().empty())
    return refuse();
  // The body is read only now, at the size the call announces.
  std::vector<std::uint64_t> sizes;
  if (lengths) {
    // At most kMaxBlobs lengths are accepted, each an unsigned JSON integer. A negative or
    // fractional length refuses the whole call.
    if (!lengths->is_array() || lengths->size() > bridge::kMaxBlobs) return refuse();
    for (const json& n : *lengths) {
      if (!n.is_number_unsigned()) return refuse();
      sizes.push_back(n.get<std::uint64_t>());
    }
  }
  const std::optional<std::size_t> size = bridge::announced_body_size(sizes);
  // When no size can be derived from the lengths, read_body is never called. A null body from
  // read_body also refuses.
  std::shared_ptr<const bridge::CallBody> body = size ? read_body(*size) : nullptr;
  if (!body) return refuse();
  // The body is cut into one piece per announced length in order. If the cut fails, the call is
  // refused before dispatch.
  auto blobs = bridge::split_blobs(body->bytes(), sizes);
  if (!blobs) return refuse();
  if (startup_trace_enabled()) trace_startup(("call " + command->get<std::string>()).c_str());
  // Missing args become an empty object. The body goes along with the blobs, so the command holds
  // the bytes the blobs were cut from.
  dispatcher_.invoke(window, command->get<std::string>(), args ? *args : json::object(), std::move(*blobs),
                     std::move(body),
                     [reply = std::move(reply)](Outcome outcome) { reply(encode_outcome(std::move(outcome))); });
}

// Windows are keyed by label, so a second window with the same label replaces the stored pointer.
void Host::attach(platform::Window& window) { windows_[window.label()] = &window; }

// Detaching also drops the window's listeners through page_loaded, so emit no longer targets it.
void Host::detach(const std::string& label) {
  windows_.erase(label);
  page_loaded(label);
}

void Host::page_loaded(const std::string& label) {
  // Without this a reload would leave the old page's handlers registered, and the new page
  // would get every event once per load.
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == label; });
}

// An empty list is ignored, so a non-empty launch list seen earlier is kept. get_current answers
// null until a list is set.
void Host::set_launch_urls(std::vector<std::string> urls) {
  if (!urls.empty()) launch_urls_ = std::move(urls);
}

void Host::deep_links_received(std::vector<std::string> urls) {
  // An empty batch emits nothing. Otherwise every listener of kDeepLinkEvent, in any window,
  // receives the whole list.
  if (!urls.empty()) emit(kDeepLinkEvent, json(urls));
}

void Host::emit(const std::string& event, const json& payload, const std::string* target) {
  // Copy first: a handler may listen or unlisten while we deliver.
  const std::vector<Listener> current = listeners_;
  for (const Listener& l : current) {
    // A null target reaches listeners in every window. A target restricts delivery to listeners
    // registered from that window label.
    if (l.event != event || (target && l.window != *target)) continue;
    deliver(l.window, l.handler, json{{"event", event}, {"id", l.id}, {"payload", payload}});
  }
}

void Host::deliver(const std::string& window, std::uint64_t handler, const json& message) {
  // Messages for unknown labels are dropped silently.
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // The script checks that window.__VEMRA_HOST__ exists, so a page without the bridge ignores the
  // message. The JSON is dumped as ASCII-only text before it is embedded in script source.
  it->second->run_script("window.__VEMRA_HOST__&&window.__VEMRA_HOST__.__deliver(" + std::to_string(handler) + "," +
                         message.dump(-1, ' ', true, json::error_handler_t::replace) + ");");
}

void Host::restore_window_state(platform::Window& window) {
  if (auto saved = window_states_.get(window.label())) window.apply_state(*saved, services::kStateAll);
}

void Host::save_window_state(platform::Window& window) {
  window_states_.put(window.label(), window.state(), services::kStateAll);
  // Save errors are only logged.
  if (std::string err = window_states_.save(); !err.empty()) std::fprintf(stderr, "vemra: %s\n", err.c_str());
}

platform::Window* Host::window_for(const Args& args, const CallContext& ctx) const {
  // A label argument wins over the calling window. An unknown label throws with the label in the
  // message.
  const std::string label = args.has("label") ? args.str("label") : ctx.window;
  auto it = windows_.find(label);
  if (it == windows_.end()) throw std::runtime_error("no existe la ventana «" + label + "»");
  return it->second;
}

// The shared pointer keeps an update alive even if resources|close erases it while a download or
// install still uses it.
std::shared_ptr<Host::Update> Host::update_for(const Args& args) {
  std::lock_guard lock(updates_mutex_);
  auto it = updates_.find(static_cast<std::uint64_t>(args.channel("rid")));
  if (it == updates_.end()) throw std::runtime_error("no existe el recurso de actualización indicado");
  return it->second;
}

// In the order the services are set up: window state, opener, deep links,
// updater, process, then events, window queries and the host's own services.
void Host::register_commands() {
  auto& d = dispatcher_;
  // cfg refers to context_.config, a member of Host. The app-fact lambdas that capture it by
  // reference therefore stay valid as long as the Host.
  const AppConfig& cfg = context_.config;

  // Window state.
  d.add({"plugin:window-state|filename", {}, Runs::OnCaller, [](const Args&, const CallContext&) {
           return Outcome::success(services::kWindowStateFileName);
         }});
  d.add({"plugin:window-state|restore_state",
         {{"label", ArgType::String}, {"flags", ArgType::Unsigned32}},
         Runs::OnCaller,
         [this](const Args& a, const CallContext& ctx) {
           platform::Window* w = window_for(a, ctx);
           // Masking with kStateAll drops any flag bits the page sends that the state service does
           // not define.
           if (auto saved = window_states_.get(w->label())) w->apply_state(*saved, a.u32("flags") & services::kStateAll);
           return Outcome::success();
         }});
  d.add({"plugin:window-state|save_window_state", {{"flags", ArgType::Unsigned32}}, Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           // Saves every attached window, not just the caller, then writes the file once.
           for (auto& [label, w] : windows_) window_states_.put(label, w->state(), a.u32("flags") & services::kStateAll);
           return from_error(window_states_.save());
         }});

  // Opener.
  d.add({"plugin:opener|open_url",
         {{"url", ArgType::String}, {"with", ArgType::String, false}},
         Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           const std::string url = a.str("url");
           // Only URLs that opener_url_allowed accepts reach the shell. An explicit application in
           // with is refused even when the URL passes.
           if (!services::opener_url_allowed(url))
             return Outcome::failure("no se permite abrir esta dirección: solo http://, https://, mailto: y tel:");
           if (a.has("with") && !a.str("with").empty())
             return Outcome::failure("abrir con una aplicación concreta no está disponible en esta plataforma");
           return from_error(shell_.open_uri(url));
         }});
  d.add({"plugin:opener|reveal_item_in_dir", {{"path", ArgType::String}}, Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           const std::filesystem::path path = a.str("path");
           std::error_code ec;
           // Relative or nonexistent paths are refused before the shell is asked. The error_code
           // overload keeps exists from throwing.
           if (!path.is_absolute() || !std::filesystem::exists(path, ec))
             return Outcome::failure("no existe el elemento " + path.string());
           return from_error(shell_.reveal(path));
         }});

  // Deep links.
  d.add({"plugin:deep-link|get_current", {}, Runs::OnCaller, [this](const Args&, const CallContext&) {
           return Outcome::success(launch_urls_ ? json(*launch_urls_) : json(nullptr));
         }});

  // Updater: network and disk work run on the task runtime.
  d.add({"plugin:updater|check", {}, Runs::OnRuntime, [this](const Args&, const CallContext&) {
           auto result = updater_.check();
           // check yields an error string, or an optional release. No release answers null, and
           // empty date or body fields are sent as null.
           if (auto* err = std::get_if<std::string>(&result)) return Outcome::failure(*err);
           auto& release = std::get<std::optional<services::Release>>(result);
           if (!release) return Outcome::success(nullptr);
           std::lock_guard lock(updates_mutex_);
           // Each release found gets a fresh rid under the lock. The page passes that rid back to
           // download, install and close.
           const std::uint64_t rid = next_resource_++;
           updates_[rid] = std::make_shared<Update>(Update{*release, std::nullopt});
           return Outcome::success({{"rid", rid},
                                    {"version", release->version},
                                    {"currentVersion", release->current_version},
                                    {"date", release->date.empty() ? json(nullptr) : json(release->date)},
                                    {"body", release->body.empty() ? json(nullptr) : json(release->body)}});
         }});
  // The network download runs without the lock, so close and install on other resources are not
  // held up. The lock is taken only to store the verified bytes.
  auto download = [this](const Args& a, const CallContext& ctx) -> std::string {
    auto update = update_for(a);
    auto bytes = updater_.download(update->release, progress_to(ctx, a));
    if (auto* err = std::get_if<std::string>(&bytes)) return *err;
    std::lock_guard lock(updates_mutex_);
    update->verified = std::move(std::get<std::vector<std::uint8_t>>(bytes));
    if (a.has("onEvent")) ctx.send(a.channel("onEvent"), {{"event", "Finished"}});
    return {};
  };
  // The lock is held for the whole install, so the verified bytes cannot change underneath it. An
  // update that has not been downloaded is refused.
  auto install = [this](const Args& a) -> std::string {
    auto update = update_for(a);
    std::lock_guard lock(updates_mutex_);
    if (!update->verified) return "la actualización no se ha descargado";
    return updater_.install(*update->verified);
  };
  // rid is required and onEvent is optional, and download and download_and_install share this
  // list.
  const std::vector<ArgSpec> rid_and_channel = {{"rid", ArgType::Channel}, {"onEvent", ArgType::Channel, false}};
  d.add({"plugin:updater|download", rid_and_channel, Runs::OnRuntime,
         [download](const Args& a, const CallContext& ctx) { return from_error(download(a, ctx)); }});
  d.add({"plugin:updater|install", {{"rid", ArgType::Channel}}, Runs::OnRuntime,
         [install](const Args& a, const CallContext&) { return from_error(install(a)); }});
  d.add({"plugin:updater|download_and_install", rid_and_channel, Runs::OnRuntime,
         [download, install](const Args& a, const CallContext& ctx) {
           // A download failure returns before install is tried.
           if (std::string err = download(a, ctx); !err.empty()) return Outcome::failure(err);
           return from_error(install(a));
         }});
  // Erasing an unknown rid is a no-op. A download in flight keeps its own shared pointer.
  d.add({"plugin:resources|close", {{"rid", ArgType::Channel}}, Runs::OnCaller, [this](const Args& a, const CallContext&) {
           std::lock_guard lock(updates_mutex_);
           updates_.erase(static_cast<std::uint64_t>(a.channel("rid")));
           return Outcome::success();
         }});

  // Process.
  d.add({"plugin:process|restart", {}, Runs::OnCaller, [this](const Args&, const CallContext&) {
           shell_.restart();
           return Outcome::success();
         }});

  // Events between pages and host.
  d.add({"plugin:event|listen", {{"event", ArgType::String}, {"handler", ArgType::Channel}}, Runs::OnCaller,
         [this](const Args& a, const CallContext& ctx) {
           const std::string event = a.str("event");
           if (!valid_event_name(event)) return Outcome::failure("nombre de evento no válido: " + event);
           // Ids come from one increasing counter. The page keeps the returned id to unlisten
           // later.
           const std::uint64_t id = next_listener_++;
           listeners_.push_back({ctx.window, event, id, a.channel("handler")});
           return Outcome::success(id);
         }});
  d.add({"plugin:event|unlisten", {{"event", ArgType::String}, {"eventId", ArgType::Channel}}, Runs::OnCaller,
         [this](const Args& a, const CallContext& ctx) {
           const std::uint64_t id = a.channel("eventId");
           // Only a listener that matches both the id and the calling window is removed. An
           // unknown id still succeeds.
           std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.window == ctx.window; });
           return Outcome::success();
         }});
  d.add({"plugin:event|emit", {{"event", ArgType::String}, {"payload", ArgType::Any, false}}, Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           if (!valid_event_name(a.str("event"))) return Outcome::failure("nombre de evento no válido: " + a.str("event"));
           emit(a.str("event"), a.at("payload"));
           return Outcome::success();
         }});
  d.add({"plugin:event|emit_to",
         {{"target", ArgType::Any}, {"event", ArgType::String}, {"payload", ArgType::Any, false}},
         Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           // The target may be a label string or an object with a string label. Anything else is
           // refused before the event name is checked.
           const json& t = a.at("target");
           std::string label;
           if (t.is_string()) label = t.get<std::string>();
           else if (t.is_object() && t.contains("label") && t["label"].is_string()) label = t["label"].get<std::string>();
           else return Outcome::failure("`target` debe ser la etiqueta de una ventana");
           if (!valid_event_name(a.str("event"))) return Outcome::failure("nombre de evento no válido: " + a.str("event"));
           emit(a.str("event"), a.at("payload"), &label);
           return Outcome::success();
         }});

  // Application facts.
  d.add({"plugin:app|name", {}, Runs::OnCaller, [&cfg](const Args&, const CallContext&) { return Outcome::success(cfg.product_name); }});
  d.add({"plugin:app|version", {}, Runs::OnCaller, [&cfg](const Args&, const CallContext&) { return Outcome::success(cfg.version); }});
  d.add({"plugin:app|identifier", {}, Runs::OnCaller, [&cfg](const Args&, const CallContext&) { return Outcome::success(cfg.app_id); }});

  // Window and web view: read-only queries, maximise toggle and dragging.
  for (const auto& name : bridge::main_window_commands()) {
    // Every plugin:window| command except maximise toggling and dragging, plus every
    // plugin:webview| command, becomes a generic query. For example, plugin:window|is_maximized
    // queries "is_maximized", the text after the '|'. Other names are skipped.
    const bool window_query = name.starts_with("plugin:window|") && name != "plugin:window|internal_toggle_maximize" &&
                              name != "plugin:window|start_dragging";
    if (!window_query && !name.starts_with("plugin:webview|")) continue;
    const std::string query = name.substr(name.find('|') + 1);
    d.add({name, {{"label", ArgType::String, false}}, Runs::OnCaller, [this, query](const Args& a, const CallContext& ctx) {
             // A window that cannot answer the query gives a failure naming it.
             auto answer = window_for(a, ctx)->query(query);
             return answer ? Outcome::success(*answer) : Outcome::failure("consulta de ventana no disponible: " + query);
           }});
  }
  d.add({"plugin:window|internal_toggle_maximize", {{"label", ArgType::String, false}}, Runs::OnCaller,
         [this](const Args& a, const CallContext& ctx) {
           window_for(a, ctx)->toggle_maximize();
           return Outcome::success();
         }});
  d.add({"plugin:window|start_dragging", {{"label", ArgType::String, false}}, Runs::OnCaller,
         [this](const Args& a, const CallContext& ctx) {
           window_for(a, ctx)->start_dragging();
           return Outcome::success();
         }});

  // Credential store: keyring calls may block on the user unlocking it, so they
  // run off the event loop.
  d.add({"plugin:credentials|save_password", {{"email", ArgType::String}, {"password", ArgType::String}},
         Runs::OnRuntime, [this](const Args& a, const CallContext&) {
           // An empty email is refused before the store is called.
           if (a.str("email").empty()) return Outcome::failure("falta el correo electrónico");
           return from_error(credentials_->save(a.str("email"), a.str("password")));
         }});
  d.add({"plugin:credentials|get_password", {{"email", ArgType::String}}, Runs::OnRuntime,
         [this](const Args& a, const CallContext&) {
           auto got = credentials_->get(a.str("email"));
           if (auto* err = std::get_if<std::string>(&got)) return Outcome::failure(*err);
           auto& password = std::get<std::optional<std::string>>(got);
           // An absent password is answered with null, not with a failure.
           return Outcome::success(password ? json(*password) : json(nullptr));
         }});
  d.add({"plugin:credentials|delete_password", {{"email", ArgType::String}}, Runs::OnRuntime,
         [this](const Args& a, const CallContext&) { return from_error(credentials_->remove(a.str("email"))); }});

  // Local copies under Documents/Vemra.
  d.add({"plugin:local-files|documents_dir", {}, Runs::OnCaller, [this](const Args&, const CallContext&) {
           return Outcome::success(local_files_.documents().string());
         }});
  d.add({"plugin:local-files|create_dir", {{"path", ArgType::String}}, Runs::OnCaller,
         [this](const Args& a, const CallContext&) { return from_error(local_files_.create_dir(a.str("path"))); }});
  d.add({"plugin:local-files|write_file", {{"path", ArgType::String}, {"data", ArgType::Bytes}}, Runs::OnRuntime,
         [this](const Args& a, const CallContext&) {
           return from_error(local_files_.write_file(a.str("path"), a.bytes("data")));
         }});
  d.add({"plugin:local-files|exists", {{"path", ArgType::String}}, Runs::OnCaller, [this](const Args& a, const CallContext&) {
           auto found = local_files_.exists(a.str("path"));
           if (auto* err = std::get_if<std::string>(&found)) return Outcome::failure(*err);
           return Outcome::success(std::get<bool>(found));
         }});
  d.add({"plugin:local-files|remove_copies", {{"key", ArgType::String}}, Runs::OnRuntime,
         [this](const Args& a, const CallContext&) { return from_error(local_files_.remove_copies(a.str("key"))); }});
  d.add({"plugin:local-files|file_url", {{"path", ArgType::String}}, Runs::OnCaller,
         [this](const Args& a, const CallContext&) {
           auto resolved = local_files_.resolve(a.str("path"));
           if (auto* err = std::get_if<std::string>(&resolved)) return Outcome::failure(*err);
           // The path must resolve first, but the URL is built from the path argument as given,
           // not from the resolved value.
           return Outcome::success(services::LocalFiles::url_for(a.str("path")));
         }});

#if VEMRA_HAVE_COMMANDS
  // The two commands of the host's own: disk space answers at once, image
  // compression runs as a task so the window stays responsive.
  d.add({"get_disk_space", {}, Runs::OnCaller, [](const Args&, const CallContext&) {
           auto space = commands::get_disk_space();
           if (auto* err = std::get_if<std::string>(&space)) return Outcome::failure(*err);
           const auto& s = std::get<commands::DiskSpace>(space);
           // Disk space is answered as a two-element array, total first and free second.
           return Outcome::success(json::array({s.total, s.free}));
         }});
  d.add({"compress_to_webp",
         {{"bytes", ArgType::Bytes}, {"quality", ArgType::Number}, {"maxDim", ArgType::Unsigned32}},
         Runs::OnRuntime,
         [](const Args& a, const CallContext&) {
           // quality arrives as a JSON number and is narrowed to float. The WebP bytes return as a
           // bytes outcome, not inside the JSON.
           auto webp = commands::compress_to_webp(a.bytes("bytes"), static_cast<float>(a.number("quality")), a.u32("maxDim"));
           if (auto* err = std::get_if<std::string>(&webp)) return Outcome::failure(*err);
           return Outcome::bytes(std::get<std::vector<std::uint8_t>>(webp));
         }});
#endif
}

}  // namespace vemra::app
