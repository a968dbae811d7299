#include "services/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app/build_config.hpp"

namespace vemra::services {

namespace {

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
  if (sink->response->body.size() + n > sink->max_bytes) {
    sink->too_big = true;
    return 0;  // aborts the transfer
  }
  if (!sink->total) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      sink->total = static_cast<std::uint64_t>(length);
  }
  sink->response->body.insert(sink->response->body.end(), data, data + n);
  if (*sink->progress) (*sink->progress)(n, sink->total);
  return n;
}

}  // namespace

std::variant<HttpResponse, std::string> http_get(const std::string& url, const HttpProgress& progress,
                                                 std::uint64_t max_bytes) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::string("no se pudo iniciar el cliente HTTP");
  HttpResponse response;
  Sink sink{&response, &progress, max_bytes, std::nullopt, false, curl.get()};
  char error[CURL_ERROR_SIZE] = {0};
  const std::string agent = std::string(config::kProductName) + "/" + std::string(config::kVersion);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Give up on a stalled transfer rather than on a slow but moving one.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(c);
  if (sink.too_big) return "la respuesta de " + url + " supera el tamaño permitido";
  if (rc != CURLE_OK)
    return "no se pudo descargar " + url + ": " + (error[0] ? std::string(error) : curl_easy_strerror(rc));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace vemra::services
