/*
 * Runs the app as a GTK application whose one main window shows a WebKitGTK view of pages served
 * from the app's own URI scheme. run registers the application, and each command line either opens
 * the main window or, on a second launch, forwards deep links to the running one. Impl owns the
 * web context, which is created lazily. Its scheme handlers serve assets, answer bridge POSTs from
 * the main view through app::Host, and read local files. HostWindow records the main window's
 * normal geometry and maximised or full-screen state from GTK signals. restart tears everything
 * down and then execs the executable again.
 */
#include "platform/gtk/gtk_host.hpp"

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <thread>

#include "app/build_config.hpp"
#include "app/host.hpp"
#include "app/startup_trace.hpp"
#include "assets/serve.hpp"
#include "bridge/bridge_script.hpp"
#include "bridge/envelope.hpp"
#include "platform/gtk/secret_store.hpp"
#include "services/small_services.hpp"

namespace vemra::platform::gtk {

namespace {

using json = nlohmann::json;

// The default size, which is also the initial geometry of HostWindow. The minimums are enforced
// both as geometry hints and in apply_state.
constexpr int kWidth = 1400, kHeight = 900, kMinWidth = 960, kMinHeight = 600;
constexpr const char* kMainLabel = "main";

std::string app_url() { return std::string(config::kAppOrigin) + "/"; }

// Requires the origin to be followed by '/', so a URI whose host only begins with the origin's
// text does not match. A null URI is not an app URL.
bool is_app_url(const char* uri) {
  return uri && std::string_view(uri).starts_with(std::string(config::kAppOrigin) + "/");
}

// Case-insensitive scheme test that needs ':' right after the scheme. For example, "MAILTO:a@b"
// matches "mailto" but "mailtox:" does not. The size check keeps uri[scheme.size()] in range.
bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri[scheme.size()] == ':' &&
         g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

// The policy the page is served with: scripts only from the app itself (plus
// WebAssembly for the image encoder), no plug-ins, no foreign <base>. Frames and
// other resources stay open for the embeds the interface shows.
std::string content_security_policy(const assets::AssetTable& table) {
  std::string script = "'self' 'wasm-unsafe-eval'";
  // Hash sources let the listed inline scripts of the entry page run despite the 'self'-only rule.
  if (!table.inline_script_hashes.empty()) script.append(" ").append(table.inline_script_hashes);
  return "script-src " + script + "; worker-src 'self' blob:; object-src 'none'; base-uri 'self'";
}

void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body, const std::string& mime,
                       const std::vector<std::pair<std::string, std::string>>& headers) {
  // The body moves to the heap and is freed by the GBytes free function when its last reference
  // drops. WebKit can therefore keep reading the stream after this function returns, with no copy
  // of the bytes.
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Text-like types get an explicit UTF-8 charset in the header copy of Content-Type. The
  // response's own content type keeps the bare MIME type.
  const bool text = mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
  soup_message_headers_append(h, "Content-Type", (text ? mime + "; charset=utf-8" : mime).c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The local references are released once the response has been handed to the request.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers with a GIO not-found error whose message is the given reason.
void finish_not_found(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// GDK reports monitor geometry in logical pixels. Each value is multiplied by the scale factor, so
// a 1280x720 monitor at scale 2 reports 2560x1440. A null monitor yields JSON null.
json monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
          {"size", {{"width", r.width * scale}, {"height", r.height * scale}}},
          {"scaleFactor", scale}};
}

}  // namespace

class HostWindow;

// Shared state passed as user data to every GTK and WebKit callback in this file. It must outlive
// the web context and the application, which is why the destructor of GtkHost releases them while
// Impl still exists.
struct GtkHost::Impl {
  GtkHost& self;
  const app::GeneratedContext& context;
  std::filesystem::path executable;
  std::unique_ptr<app::Host> host;
  GtkApplication* application = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitSettings* settings = nullptr;
  // Null whenever no main window exists. It is set in create_main_window and cleared in
  // on_destroy, which also deletes the HostWindow.
  HostWindow* main = nullptr;
  // Set by restart and read by run after the main loop returns, to choose between returning and
  // exec'ing again.
  bool restart_requested = false;

  Impl(GtkHost& s, const app::GeneratedContext& c, std::filesystem::path exe)
      : self(s), context(c), executable(std::move(exe)) {}

  void ensure_web_context();
  WebKitWebView* new_app_view(bool controlled);
  void create_main_window(bool controlled);
  GtkWidget* create_popup(WebKitWebView* related);
};

// The window "main": one GtkWindow whose whole content is the web view.
class HostWindow final : public Window {
 public:
  explicit HostWindow(std::string label) : label_(std::move(label)) {}

  GtkWindow* window = nullptr;
  // Replaced by create_main_window when an automation session asks for a controlled view.
  WebKitWebView* view = nullptr;

  const std::string& label() const override { return label_; }

  // Width, height and position come from normal_, the last un-maximised geometry. A saved state
  // therefore restores to the pre-maximise size, while the flags record maximised or full-screen
  // separately.
  services::WindowState state() const override {
    services::WindowState s = normal_;
    s.maximized = maximized_;
    s.fullscreen = fullscreen_;
    s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    s.decorated = gtk_window_get_decorated(window);
    return s;
  }

  // Each part is applied only when its flag bit is set. Size needs both dimensions positive and is
  // raised to the minimums, so 800x500 becomes 960x600. Position is applied only when
  // position_on_a_monitor accepts it.
  void apply_state(const services::WindowState& s, std::uint32_t flags) override {
    if ((flags & services::kStateDecorations)) gtk_window_set_decorated(window, s.decorated);
    if ((flags & services::kStateSize) && s.width > 0 && s.height > 0)
      gtk_window_resize(window, std::max(s.width, kMinWidth), std::max(s.height, kMinHeight));
    if ((flags & services::kStatePosition) && position_on_a_monitor(s)) gtk_window_move(window, s.x, s.y);
    if (flags & services::kStateMaximized) s.maximized ? gtk_window_maximize(window) : gtk_window_unmaximize(window);
    if (flags & services::kStateFullscreen) s.fullscreen ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
    // A window restored hidden could never be reached again (there is no tray
    // icon), so a remembered "hidden" only ever applies to other windows.
    if ((flags & services::kStateVisible) && label_ != kMainLabel)
      gtk_widget_set_visible(GTK_WIDGET(window), s.visible);
  }

  // Answers one named property as JSON. Sizes and positions are scaled to physical pixels. Frame
  // and origin values stay zero while the window has no GdkWindow. Unknown names return nullopt.
  std::optional<json> query(const std::string& name) const override {
    GtkWidget* w = GTK_WIDGET(window);
    GdkWindow* gdk = gtk_widget_get_window(w);
    const int scale = gtk_widget_get_scale_factor(w);
    auto size = [&](int width, int height) { return json{{"width", width * scale}, {"height", height * scale}}; };
    auto point = [&](int x, int y) { return json{{"x", x * scale}, {"y", y * scale}}; };
    if (name == "scale_factor") return json(scale);
    if (name == "inner_size") {
      int width, height;
      gtk_window_get_size(window, &width, &height);
      return size(width, height);
    }
    if (name == "outer_size" || name == "outer_position") {
      GdkRectangle frame{0, 0, 0, 0};
      if (gdk) gdk_window_get_frame_extents(gdk, &frame);
      return name == "outer_size" ? size(frame.width, frame.height) : point(frame.x, frame.y);
    }
    if (name == "inner_position") {
      int x = 0, y = 0;
      if (gdk) gdk_window_get_origin(gdk, &x, &y);
      return point(x, y);
    }
    if (name == "is_fullscreen") return json(fullscreen_);
    if (name == "is_maximized") return json(maximized_);
    // Minimised is read from the live GDK state because track_state does not record it.
    if (name == "is_minimized") return json(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED));
    if (name == "is_focused") return json(static_cast<bool>(gtk_window_is_active(window)));
    if (name == "is_decorated") return json(static_cast<bool>(gtk_window_get_decorated(window)));
    // Maximisable is reported the same as resizable. Minimisable is always reported as true.
    if (name == "is_resizable" || name == "is_maximizable") return json(static_cast<bool>(gtk_window_get_resizable(window)));
    if (name == "is_minimizable") return json(true);
    if (name == "is_closable") return json(static_cast<bool>(gtk_window_get_deletable(window)));
    if (name == "is_visible") return json(static_cast<bool>(gtk_widget_get_visible(w)));
    if (name == "title") return json(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    if (name == "theme") {
      gboolean prefer_dark = FALSE;
      gchar* theme = nullptr;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                   &theme, nullptr);
      // Dark if the application prefers a dark theme or the theme name ends in "-dark". Otherwise
      // light.
      const bool dark = prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
      g_free(theme);
      return json(dark ? "dark" : "light");
    }
    GdkDisplay* display = gtk_widget_get_display(w);
    // Needs a realised GdkWindow to find its monitor. Before that the answer is null.
    if (name == "current_monitor") return gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : json(nullptr);
    if (name == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (name == "available_monitors") {
      json all = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return all;
    }
    if (name == "cursor_position") {
      int x = 0, y = 0;
      if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      return point(x, y);
    }
    if (name == "webview_size" || name == "webview_position") {
      GtkAllocation a;
      // The allocation is relative to the window and is given in logical pixels before scaling.
      gtk_widget_get_allocation(GTK_WIDGET(view), &a);
      return name == "webview_size" ? size(a.width, a.height) : point(a.x, a.y);
    }
    return std::nullopt;
  }

  // Decides from maximized_, which the window-state-event handler keeps current.
  void toggle_maximize() override { maximized_ ? gtk_window_unmaximize(window) : gtk_window_maximize(window); }

  void start_dragging() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    if (!seat) return;
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    // Starts a move with button 1 at the pointer's current position, as if the pointer had pressed
    // the title bar there.
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  }

  void run_script(const std::string& script) override {
    // The script is run without a completion callback, so no result or error comes back.
    if (view) webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Remembers the geometry of the normal (not maximised, not full-screen) window.
  void track_geometry() {
    // Skipped while maximised or full-screen so that normal_ keeps the geometry to return to.
    if (maximized_ || fullscreen_) return;
    gtk_window_get_size(window, &normal_.width, &normal_.height);
    gtk_window_get_position(window, &normal_.x, &normal_.y);
  }
  void track_state(GdkWindowState state) {
    // Both flags are overwritten on every state event, so they follow GDK exactly.
    maximized_ = state & GDK_WINDOW_STATE_MAXIMIZED;
    fullscreen_ = state & GDK_WINDOW_STATE_FULLSCREEN;
  }

 private:
  // True if the saved position leaves a grabbable strip on some monitor. With a monitor at 0,0 of
  // size 1920x1080, x must lie in (-50, 1870) and y in [0, 1030). So x = -40 passes, but y = -1
  // fails because it would put the title bar above the screen.
  bool position_on_a_monitor(const services::WindowState& s) const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkRectangle r;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
      // At least the top-left corner region must be visible to grab the window.
      if (s.x + 50 > r.x && s.x < r.x + r.width - 50 && s.y >= r.y && s.y < r.y + r.height - 50) return true;
    }
    return false;
  }

  std::string label_;
  // The geometry before any configure event: the default size at 0,0.
  services::WindowState normal_{kWidth, kHeight, 0, 0, false, true, true, false};
  bool maximized_ = false;
  bool fullscreen_ = false;
};

namespace {

// --- Bridge ------------------------------------------------------------------

// A request body that is exactly `length` bytes long, read straight into its
// buffer; nullptr when it is shorter or longer.
std::shared_ptr<const bridge::CallBody> read_body(WebKitURISchemeRequest* request, std::size_t length) {
  // The buffer is allocated at the declared length before anything is read.
  auto body = std::make_shared<bridge::CallBody>(length);
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  // With no body stream, only a call that declares zero bytes gets a body.
  if (!in) return length == 0 ? body : nullptr;
  gsize got = 0;
  std::uint8_t extra;
  // read_all must fill exactly length bytes, and one more read must report end of stream. With
  // length 4 and a 5-byte body, the extra read returns 1, so the result is nullptr. A read error
  // returns -1, which also fails.
  const bool exact = g_input_stream_read_all(in, body->data(), length, &got, nullptr, nullptr) && got == length &&
                     g_input_stream_read(in, &extra, 1, nullptr, nullptr) == 0;
  g_object_unref(in);
  return exact ? body : nullptr;
}

// --- URI schemes -----------------------------------------------------------

void handle_bridge_call(GtkHost::Impl* impl, WebKitURISchemeRequest* request);

// Handler for the app scheme. It rejects URIs outside the app origin, sends POSTs to the bridge
// path to handle_bridge_call, and serves everything else from the asset table.
void serve_app_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_url(uri)) return finish_not_found(request, "origen desconocido");
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (app::startup_trace_enabled()) app::trace_startup((std::string("request ") + (path ? path : "")).c_str());
  if (path && std::string_view(path) == bridge::kBridgePath && method && std::string_view(method) == "POST")
    return handle_bridge_call(impl, request);
  // A null path is looked up as the empty string.
  auto served = assets::serve_asset(*impl->context.assets, path ? path : "");
  if (auto* err = std::get_if<std::string>(&served)) return finish_not_found(request, *err);
  auto& asset = std::get<assets::ServedAsset>(served);
  std::vector<std::pair<std::string, std::string>> headers;
  // Only the entry page gets the content security policy and no-cache. Other assets keep the
  // headers the caller supplies.
  if (asset.path == assets::kEntryPage) {
    headers.emplace_back("Content-Security-Policy", content_security_policy(*impl->context.assets));
    headers.emplace_back("Cache-Control", "no-cache");
  }
  finish_with_bytes(request, std::move(asset.body), asset.mime, headers);
}

// A call of the page's bridge, from the main window's own page: a POST with the
// call in a header and the byte payloads as the body, answered with an envelope.
// The body is read only once the call has passed the token check.
void handle_bridge_call(GtkHost::Impl* impl, WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // A call counts as coming from a window only when its view is the main window's current view.
  // Popups and a view already replaced by automation get null here and are refused.
  HostWindow* window = impl->main && view && impl->main->view == view ? impl->main : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* encoded = headers ? soup_message_headers_get_one(headers, bridge::kCallHeader) : nullptr;
  std::string call;
  // A missing window, a missing call header or bad percent-encoding is answered at once with a
  // failure envelope, and the body is never read.
  if (!window || !encoded || !assets::percent_decode(encoded, call)) {
    auto answer = bridge::encode_envelope(app::encode_outcome(bridge::Outcome::failure("mensaje del puente rechazado")));
    return finish_with_bytes(request, std::move(answer), "application/octet-stream", {{"Cache-Control", "no-store"}});
  }
  // Keeps the request alive across the asynchronous call. The completion callback drops this
  // reference after finishing the response.
  g_object_ref(request);
  // app::Host is given a reader rather than the bytes, so the body is read only when Host asks for
  // it and at the length Host passes.
  const auto body = [request](std::size_t length) { return read_body(request, length); };
  impl->host->handle_call(window->label(), call, body, [request](bridge::Envelope answer) {
    finish_with_bytes(request, bridge::encode_envelope(answer), "application/octet-stream", {{"Cache-Control", "no-store"}});
    g_object_unref(request);
  });
}

// Handler for the local-file scheme. The path is percent-decoded and its leading '/' removed, the
// file is read through the host's local file service, and the MIME type is chosen from the name
// and the bytes.
void serve_local_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string relative;
  if (!path || !assets::percent_decode(path, relative) || relative.empty())
    return finish_not_found(request, "ruta local no válida");
  if (relative.front() == '/') relative.erase(0, 1);
  auto bytes = impl->host->local_files().read_file(relative);
  if (auto* err = std::get_if<std::string>(&bytes)) return finish_not_found(request, *err);
  auto& body = std::get<std::vector<std::uint8_t>>(bytes);
  const std::string mime = assets::mime_type_for(relative, body);
  finish_with_bytes(request, std::move(body), mime,
                    {{"Access-Control-Allow-Origin", std::string(config::kAppOrigin)}, {"Cache-Control", "no-cache"}});
}

// --- Web view behaviour ------------------------------------------------------

void open_outside(GtkHost::Impl* impl, const char* uri) {
  // Only URIs that opener_url_allowed accepts are opened. A failure to open is only logged.
  if (!uri || !services::opener_url_allowed(uri)) return;
  if (std::string err = impl->self.open_uri(uri); !err.empty()) g_warning("%s", err.c_str());
}

// Returning TRUE means this handler has made the decision. FALSE leaves it to WebKit's default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view u = uri ? uri : "";
      // Mail and phone links, and web links meant for a new window, belong to the
      // system's own applications.
      const bool external = has_scheme(u, "mailto") || has_scheme(u, "tel") ||
                            (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
                             (has_scheme(u, "http") || has_scheme(u, "https")));
      if (external) {
        open_outside(impl, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
      const char* uri = webkit_uri_response_get_uri(response);
      // The window only ever shows the app: a top-level page from elsewhere opens
      // in the system browser instead.
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) && !is_app_url(uri) &&
          !(uri && g_str_has_prefix(uri, "about:"))) {
        open_outside(impl, uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // Content WebKit cannot display is downloaded, and the download handlers then choose where
      // it goes.
      if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Returning TRUE marks the request as handled by the allow or deny call.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Pasting from the clipboard is part of the interface; nothing else is granted.
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // Only a crash or the memory limit triggers a reload. Other termination reasons leave the view
  // as it is.
  if (reason == WEBKIT_WEB_PROCESS_CRASHED || reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    g_warning("el proceso web terminó inesperadamente; se recarga la página");
    webkit_web_view_reload(view);
  }
}

// Handles a close requested by the view itself. The toplevel is destroyed, and for the main window
// that runs on_destroy.
void on_close_view(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(top)) return;
  // The page (window.close) or an automation session closing the window: keep
  // its state like a close from the title bar would.
  auto* impl = static_cast<GtkHost::Impl*>(g_object_get_data(G_OBJECT(top), "vemra-impl"));
  if (impl && impl->main && GTK_WIDGET(impl->main->window) == top) impl->host->save_window_state(*impl->main);
  gtk_widget_destroy(top);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
  // Returns the new popup's view, which WebKit then treats as the created page.
  return static_cast<GtkHost::Impl*>(data)->create_popup(view);
}

// --- Downloads ---------------------------------------------------------------

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  // The target folder is the XDG download folder, or ~/Downloads when none is set. A failure to
  // create it is ignored here. The name is sanitised and then made unique in that folder.
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path dir =
      special ? std::filesystem::path(special) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto target = services::unique_download_path(dir, services::sanitize_download_name(suggested ? suggested : ""));
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  // A path that cannot become a file URI cancels the download. Returning TRUE in either case tells
  // WebKit the destination has been decided.
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Overwrite is off as well, so the download fails rather than replacing an existing file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer) {
  g_warning("la descarga falló: %s", error ? error->message : "error desconocido");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Handlers are connected per download, with no user data.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// --- Automation (WebKitWebDriver) -------------------------------------------

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  // A session drives only a view created for it: the main window gets a fresh,
  // controlled web view showing the app.
  impl->create_main_window(true);
  return impl->main->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Fields sscanf cannot parse stay 0. For example, "1.4" gives 1.4.0.
  std::sscanf(std::string(config::kVersion).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// --- Window ------------------------------------------------------------------

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  // Configure events fire on every move and resize. Returning FALSE lets GTK's own handling
  // continue.
  static_cast<HostWindow*>(data)->track_geometry();
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<HostWindow*>(data)->track_state(event->new_window_state);
  return FALSE;
}

// Saves the window state before the close goes ahead. FALSE lets the default handler destroy the
// window.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* window = static_cast<HostWindow*>(data);
  auto* impl = static_cast<GtkHost::Impl*>(g_object_get_data(G_OBJECT(widget), "vemra-impl"));
  impl->host->save_window_state(*window);
  return FALSE;
}

// Detaches the label from the host, clears main if this was it, and frees the HostWindow. No
// signal may use this HostWindow after this.
void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<HostWindow*>(data);
  auto* impl = static_cast<GtkHost::Impl*>(g_object_get_data(G_OBJECT(window->window), "vemra-impl"));
  impl->host->detach(window->label());
  if (impl->main == window) impl->main = nullptr;
  delete window;
}

// Sizes that are missing from the table are skipped. The returned list owns one reference per
// pixbuf, which the caller releases.
GList* load_icons(const assets::AssetTable& icons) {
  GList* list = nullptr;
  for (const char* path : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
    auto served = assets::serve_asset(icons, path);
    if (!std::holds_alternative<assets::ServedAsset>(served)) continue;
    const auto& body = std::get<assets::ServedAsset>(served).body;
    // The bytes are copied because the stream frees its data with g_free once it is done.
    GInputStream* in = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, nullptr)) list = g_list_append(list, pixbuf);
    g_object_unref(in);
  }
  return list;
}

// --- Application -------------------------------------------------------------

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit counts, which happens on every navigation including reloads, so page_loaded can
  // run more than once per window.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<HostWindow*>(data);
  auto* impl = static_cast<GtkHost::Impl*>(g_object_get_data(G_OBJECT(window->window), "vemra-impl"));
  impl->host->page_loaded(window->label());
}

void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Indexed by the WebKitLoadEvent value, whose four values are in this order.
  static const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  app::trace_startup(names[event]);
}

gboolean trace_first_draw(GtkWidget* view, cairo_t*, gpointer) {
  app::trace_startup("view first drawn");
  // Disconnects after the first draw so the trace is written only once.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&trace_first_draw), nullptr);
  return FALSE;
}

// Collects the helper processes of the old image before a restart replaces it;
// the new image would never reap them. Ones still running after a while are ended.
void reap_children() {
  // First phase: reap children without blocking every 20 ms for up to 3 seconds. It ends early
  // once waitpid reports no children left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0) return;  // no children left
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string self = std::to_string(::getpid());
  // Second phase: find processes whose parent is this one through /proc and kill them. The parent
  // PID is the second field after the last ')', because the command name may itself contain
  // parentheses.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // Skips the ") " after the name. For example, "12 (a) b) S 34 ..." leaves "S 34 ...", giving
    // state "S" and parent "34".
    std::istringstream fields(text.substr(close + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) ::kill(static_cast<pid_t>(std::stoi(entry.path().filename().string())), SIGKILL);
  }
  // Then blocks until every killed child has been reaped.
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
}

// Runs in the primary instance for its own launch and for each later launch forwarded to it. The
// program name is dropped, deep links are picked out of the remaining arguments, and 0 is the exit
// status given to the launching process.
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  app::trace_startup("command line");
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  auto urls = services::deep_link_urls(args, config::kDeepLinkScheme);
  if (!g_application_command_line_get_is_remote(command_line)) {
    // On a first launch the links are stored for the page to fetch, and the main window is created
    // if it does not exist yet.
    impl->host->set_launch_urls(std::move(urls));
    if (!impl->main) impl->create_main_window(false);
  } else {
    // A second launch (typically the system handing over a "vemra://" link).
    impl->host->deep_links_received(std::move(urls));
    if (impl->main) gtk_window_present(impl->main->window);
  }
  return 0;
}

}  // namespace

// Idempotent: only the first call builds the context, so each window creation can call it. Data
// and cache live under the user's XDG folders, in the app id's "webkit" subfolder.
void GtkHost::Impl::ensure_web_context() {
  if (web_context) return;
  const std::string id(config::kAppId);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webkit", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webkit", nullptr);
  // A persistent data folder: local storage (session, preferences) survives restarts.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Impl is the user data of both handlers, with no destroy function, so Impl must outlive the
  // context.
  webkit_web_context_register_uri_scheme(web_context, std::string(config::kAppScheme).c_str(), serve_app_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, std::string(services::kLocalFileScheme).c_str(), serve_local_file,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Both schemes are marked secure, so pages count as secure contexts, and CORS-enabled, so app
  // pages can fetch local-file URIs.
  for (std::string_view scheme : {config::kAppScheme, services::kLocalFileScheme}) {
    const std::string s(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }

  // Automation only starts when WebKitWebDriver launched the process (it provides
  // the inspector connection); otherwise this permission has no effect.
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), this);

  // One settings object is shared by every app view. Popups do not receive it.
  settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, config::kDeveloperTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  app::trace_startup("web context ready");
}

// Each view gets its own content manager, with the bridge script injected at document start into
// top frames of pages matching the allow pattern only. All app views share the same policy,
// permission, crash, close and popup handlers.
WebKitWebView* GtkHost::Impl::new_app_view(bool controlled) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const gchar* allow[] = {"vemra-app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(host->bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation", controlled,
                                            nullptr));
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "close", G_CALLBACK(on_close_view), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  return view;
}

// If a main window exists, only its view is replaced and the app page reloaded. Otherwise the
// window is built, attached to the host, restored and shown.
void GtkHost::Impl::create_main_window(bool controlled) {
  ensure_web_context();
  if (main) {
    // Automation replaces the view of the existing window.
    GtkWidget* old = GTK_WIDGET(main->view);
    main->view = new_app_view(controlled);
    // Removing the old view drops the window's reference to it.
    gtk_container_remove(GTK_CONTAINER(main->window), old);
    gtk_container_add(GTK_CONTAINER(main->window), GTK_WIDGET(main->view));
    gtk_widget_show(GTK_WIDGET(main->view));
    // The new view has no load-changed handler yet, so page_loaded would otherwise never fire for
    // it.
    g_signal_connect(main->view, "load-changed", G_CALLBACK(on_load_changed), main);
    webkit_web_view_load_uri(main->view, app_url().c_str());
    return;
  }
  auto* window = new HostWindow(kMainLabel);
  main = window;
  window->window = GTK_WINDOW(gtk_application_window_new(application));
  // on_delete, on_destroy, on_close_view and on_load_changed find Impl through this key.
  g_object_set_data(G_OBJECT(window->window), "vemra-impl", this);
  gtk_window_set_title(window->window, std::string(config::kProductName).c_str());
  gtk_window_set_default_size(window->window, kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (GList* icons = load_icons(*context.icons)) {
    gtk_window_set_icon_list(window->window, icons);
    g_list_free_full(icons, g_object_unref);
  }
  // The macOS target draws the page under a transparent overlay title bar (title
  // hidden, window buttons at 16,27) and the interface marks its own drag regions;
  // that belongs in a Cocoa backend. Under GTK the window keeps its normal
  // decorations and the drag command still works from those regions.
  window->view = new_app_view(controlled);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), window);
  g_signal_connect(window->window, "window-state-event", G_CALLBACK(on_window_state), window);
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete), window);
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);

  // Attach first and then restore the saved state. track_geometry afterwards records the restored
  // size as the normal geometry before any configure event arrives.
  host->attach(*window);
  host->restore_window_state(*window);
  window->track_geometry();
  // Loading starts before the window is shown.
  webkit_web_view_load_uri(window->view, app_url().c_str());
  gtk_widget_show_all(GTK_WIDGET(window->window));
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  app::trace_startup("window shown");
  // The tracing handlers are connected only when startup tracing is enabled.
  if (app::startup_trace_enabled()) {
    g_signal_connect(window->view, "load-changed", G_CALLBACK(trace_load), nullptr);
    g_signal_connect_after(window->view, "draw", G_CALLBACK(trace_first_draw), nullptr);
  }
}

// Windows the page opens itself (window.open, print views): same web process,
// closed with their own close(). They are no window of the host's: the bridge
// refuses every call from them.
GtkWidget* GtkHost::Impl::create_popup(WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "close", G_CALLBACK(on_close_view), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), std::string(config::kProductName).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  return GTK_WIDGET(view);
}

// app::Host receives this host and a secret store keyed by the app id.
GtkHost::GtkHost(const app::GeneratedContext& context, std::filesystem::path executable)
    : impl_(std::make_unique<Impl>(*this, context, std::move(executable))) {
  impl_->host = std::make_unique<app::Host>(context, *this, make_secret_service_store(std::string(config::kAppId)),
                                            impl_->executable);
  app::trace_startup("services ready");
}

GtkHost::~GtkHost() {
  // host must go before the GTK and WebKit objects below are released.
  impl_->host.reset();  // joins the task runtime while the GTK objects still exist
  if (impl_->settings) g_object_unref(impl_->settings);
  if (impl_->web_context) g_object_unref(impl_->web_context);
  if (impl_->application) g_object_unref(impl_->application);
}

// Fails with an exception when no display opens. If registering on the session bus fails, the
// application is rebuilt as non-unique and the app runs without single-instance handover.
int GtkHost::run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("no se pudo abrir la pantalla");
  app::trace_startup("display open");
  const std::string id(config::kAppId);
  impl_->application = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(impl_->application, "command-line", G_CALLBACK(on_command_line), impl_.get());
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(impl_->application), nullptr, &error)) {
    // Without a session bus there is no single instance, but the app still runs.
    g_warning("sin instancia única: %s", error ? error->message : "bus de sesión no disponible");
    g_clear_error(&error);
    g_object_unref(impl_->application);
    impl_->application = gtk_application_new(id.c_str(), static_cast<GApplicationFlags>(
                                                              G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
    g_signal_connect(impl_->application, "command-line", G_CALLBACK(on_command_line), impl_.get());
  }
  app::trace_startup("application registered");
  const int status = g_application_run(G_APPLICATION(impl_->application), argc, argv);
  // A normal quit returns the loop's status unchanged.
  if (!impl_->restart_requested) return status;

  // Start again into the (possibly updated) executable, in this same process so
  // no second instance ever meets the first on the bus. Everything of the old
  // image goes first: the services, WebKit (its helper processes end with their
  // context) and the bus name.
  impl_->host.reset();
  g_clear_object(&impl_->settings);
  g_clear_object(&impl_->web_context);
  g_clear_object(&impl_->application);
  reap_children();
  const std::string exe = impl_->executable.string();
  // The new image gets only its own path as arguments, so this launch's command line is not passed
  // on.
  char* const args[] = {const_cast<char*>(exe.c_str()), nullptr};
  ::execv(exe.c_str(), args);
  // Reached only when execv fails.
  std::fprintf(stderr, "vemra: no se pudo reiniciar %s\n", exe.c_str());
  return 1;
}

// The task is moved to the heap, run once on the default main context, and deleted by the destroy
// function after it has run.
void GtkHost::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Returns an empty string on success and an error message otherwise.
std::string GtkHost::open_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = "no se pudo abrir " + uri + ": " + (error ? error->message : "error desconocido");
  g_clear_error(&error);
  return message;
}

// First asks the session bus file manager interface to select the item, with a 5-second timeout.
// If that gives no reply, the parent folder is opened instead. Returns an empty string on success.
std::string GtkHost::reveal(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return "ruta no válida: " + path.string();
  GError* error = nullptr;
  // The file manager's own interface selects the item; without one, open its folder.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool shown = false;
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (result) {
      shown = true;
      g_variant_unref(result);
    }
    g_object_unref(bus);
  }
  g_free(uri);
  if (shown) return {};
  gchar* folder = g_filename_to_uri(path.parent_path().c_str(), nullptr, &error);
  std::string message;
  if (!folder || !g_app_info_launch_default_for_uri(folder, nullptr, &error))
    message = "no se pudo mostrar " + path.string() + ": " + (error ? error->message : "error desconocido");
  g_free(folder);
  g_clear_error(&error);
  return message;
}

// Sets the flag and saves the main window's state. Destroying every window then ends
// g_application_run, after which run performs the exec.
void GtkHost::restart() {
  impl_->restart_requested = true;
  if (impl_->main) impl_->host->save_window_state(*impl_->main);
  // From the loop, so the command's answer leaves first; the application ends
  // with its last window.
  post([this] {
    // A copy is iterated because destroying a window removes it from the application's own list.
    GList* windows = g_list_copy(gtk_application_get_windows(impl_->application));
    for (GList* w = windows; w; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free(windows);
  });
}

// The config folder is the app id's folder under the XDG config directory.
std::filesystem::path GtkHost::config_dir() const {
  return std::filesystem::path(g_get_user_config_dir()) / std::string(config::kAppId);
}

std::filesystem::path GtkHost::documents_dir() const {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // Without XDG user folders configured GLib may answer the home folder itself.
  if (documents && std::string_view(documents) != g_get_home_dir()) return documents;
  return std::filesystem::path(g_get_home_dir()) / "Documents";
}

}  // namespace vemra::platform::gtk
