/*
 * Fetches a URL into memory with libcurl, which is loaded with dlopen on first use instead of
 * being linked. curl_library resolves the handful of entry points once and keeps the result for
 * the life of the process, including a load failure. http_get sets up one easy handle per call.
 * on_data collects the body through a Sink, enforces the size cap and reports progress. Any status
 * the server sends is returned; only transport failures and oversize bodies become error strings.
 */
#include "services/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

#include "app/build_config.hpp"

namespace vemra::services {

namespace {

// libcurl is opened on the first request instead of at start: with the TLS,
// directory and SSH libraries it pulls in it would be a good part of the
// start-up's symbol binding, and most runs never make a request.
struct Curl {
  // Each pointer is filled by dlsym and is called only if every bind succeeded and error is empty.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  std::string error;  // why it could not be loaded
};

template <typename F>
bool bind(void* library, F& fn, const char* name) {
  fn = reinterpret_cast<F>(dlsym(library, name));
  return fn != nullptr;
}

// The function-local static is initialised once even with concurrent first calls. A failed load is
// also cached, so later calls return the same error without trying again.
const Curl& curl_library() {
  static const Curl loaded = [] {
    Curl c;
    // RTLD_LOCAL keeps libcurl's symbols out of the global namespace.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      c.error = "no se pudo cargar libcurl: " + std::string(why ? why : "biblioteca no encontrada");
      return c;
    }
    if (!bind(library, c.global_init, "curl_global_init") || !bind(library, c.easy_init, "curl_easy_init") ||
        !bind(library, c.easy_cleanup, "curl_easy_cleanup") || !bind(library, c.easy_setopt, "curl_easy_setopt") ||
        !bind(library, c.easy_perform, "curl_easy_perform") || !bind(library, c.easy_getinfo, "curl_easy_getinfo") ||
        !bind(library, c.easy_strerror, "curl_easy_strerror")) {
      c.error = "la biblioteca libcurl instalada está incompleta";
      return c;
    }
    // Runs once, before the first easy handle is created.
    c.global_init(CURL_GLOBAL_DEFAULT);
    return c;  // the library stays open for the life of the process
  }();
  return loaded;
}

// Per-request state handed to on_data through CURLOPT_WRITEDATA; it lives on http_get's stack for
// the length of the transfer.
struct Sink {
  HttpResponse* response;
  const HttpProgress* progress;
  std::uint64_t max_bytes;
  std::optional<std::uint64_t> total;
  bool too_big = false;
  CURL* curl;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Returning fewer bytes than offered makes libcurl stop with a write error. With max_bytes 100,
  // 90 bytes held and a 16-byte chunk, 106 > 100 and the transfer stops.
  if (sink->response->body.size() + n > sink->max_bytes) {
    sink->too_big = true;
    return 0;  // aborts the transfer
  }
  // The announced length is asked for once. If the server sent none, libcurl answers -1 and total
  // stays empty.
  if (!sink->total) {
    curl_off_t length = -1;
    if (curl_library().easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      sink->total = static_cast<std::uint64_t>(length);
  }
  sink->response->body.insert(sink->response->body.end(), data, data + n);
  // An empty std::function is skipped.
  if (*sink->progress) (*sink->progress)(n, sink->total);
  return n;
}

}  // namespace

std::variant<HttpResponse, std::string> http_get(const std::string& url, const HttpProgress& progress,
                                                 std::uint64_t max_bytes) {
  const Curl& lib = curl_library();
  // A load failure is returned on every call.
  if (!lib.error.empty()) return lib.error;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return std::string("no se pudo iniciar el cliente HTTP");
  HttpResponse response;
  Sink sink{&response, &progress, max_bytes, std::nullopt, false, curl.get()};
  // libcurl writes a detailed message here on failure; it is preferred over the generic
  // easy_strerror text.
  char error[CURL_ERROR_SIZE] = {0};
  const std::string agent = std::string(config::kProductName) + "/" + std::string(config::kVersion);

  CURL* c = curl.get();
  lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  // The redirect list is set separately; without it a redirect could switch to another protocol.
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Give up on a stalled transfer rather than on a slow but moving one.
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Aborts only when fewer than 1 byte per second arrives for 60 seconds in a row.
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps libcurl from using signals for timeouts, which is needed when transfers run on worker
  // threads.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty string accepts every encoding libcurl supports and decodes the body before it reaches
  // on_data.
  lib.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  lib.easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = lib.easy_perform(c);
  // Checked before rc, because the size abort shows up as a generic write error.
  if (sink.too_big) return "la respuesta de " + url + " supera el tamaño permitido";
  if (rc != CURLE_OK)
    return "no se pudo descargar " + url + ": " + (error[0] ? std::string(error) : lib.easy_strerror(rc));
  // Only reached after a finished transfer. Statuses such as 404 come back as a normal response
  // for the caller to check.
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace vemra::services
