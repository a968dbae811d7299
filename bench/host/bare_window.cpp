// Baseline for the cold-start benchmark: one GTK window, one web view, the
// interface build read from disk on every request. Nothing else.
//   vemra-bench-bare <folder of the interface build>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

// Set once in main from the command line before any request is served; serve joins each request
// path onto it.
static std::string g_root;

// Just the types the interface build holds; no content sniffing.
static const char* mime_for(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".wasm", "application/wasm"}, {".json", "application/json"}};
  // The first listed suffix that matches decides the type; anything else is sent as
  // application/octet-stream.
  for (const auto& [ext, type] : types)
    if (g_str_has_suffix(path.c_str(), ext)) return type;
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // An empty path or / serves index.html.
  if (path.empty() || path == "/") path = "/index.html";
  gchar* file = g_build_filename(g_root.c_str(), path.c_str(), nullptr);
  gchar* data = nullptr;
  gsize size = 0;
  // A path that cannot be read is answered with index.html, and path is reset so the type sent is
  // text/html.
  if (!g_file_get_contents(file, &data, &size, nullptr)) {
    g_free(file);
    file = g_build_filename(g_root.c_str(), "index.html", nullptr);
    g_file_get_contents(file, &data, &size, nullptr);
    path = "/index.html";
  }
  g_free(file);
  // The stream takes the buffer and frees it with g_free when done; unref after finish drops only
  // this function's reference.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mime_for(path));
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  // Exit status 2 unless exactly one folder is given.
  if (argc != 2) return 2;
  g_root = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  // Marking the scheme secure gives its pages a secure context.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
