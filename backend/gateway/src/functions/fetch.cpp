/*
 * Reads an http or https URL with libcurl under a byte cap, one overall deadline and an address
 * check on every socket libcurl opens. Redirects are followed by this code's loop rather than by
 * libcurl, so each hop's URL passes fetchable_url again and its connections pass open_checked
 * again. A Transfer carries the options into both callbacks and collects the body and the
 * truncated and blocked flags. Every outcome is reported through FetchResult, never thrown.
 */
#include "functions/fetch.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <cctype>
#include <mutex>

namespace vemra::functions {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global setup must run once before any other call, and not concurrently, so call_once
// guards it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const FetchOptions* options = nullptr;
  std::string body;
  bool truncated = false;
  bool blocked = false;
};

// The body never grows past max_bytes. Example: a cap of 1000, 900 bytes held and a 300-byte chunk
// appends 100 and returns 0, which makes libcurl fail with CURLE_WRITE_ERROR; fetch then tells
// that apart from a real error by `truncated`.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::size_t room = t->options->max_bytes - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->truncated = true;
    return 0;  // stops the transfer: nothing past the cap is read
  }
  t->body.append(data, n);
  return n;
}

// Called by libcurl for every connection it is about to open, with the address it resolved.
curl_socket_t open_checked(void* user, curlsocktype purpose, curl_sockaddr* address) {
  // Only ordinary outgoing connections are allowed, and only to a public address or one the allow
  // list accepts. CURL_SOCKET_BAD refuses that address, and SOCK_CLOEXEC keeps the descriptor out
  // of any child process.
  auto* t = static_cast<Transfer*>(user);
  const sockaddr* sa = &address->addr;
  bool allowed = purpose == CURLSOCKTYPE_IPCXN &&
                 (is_public_address(sa) || (t->options->allow && t->options->allow->allows(sa)));
  if (!allowed) {
    t->blocked = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Parses with libcurl's own URL parser, the same one that performs the transfer. It requires an
// http or https scheme and a non-empty host; CURLUE_NO_USER rejects any URL that carries a user
// name. URLs longer than 4096 bytes are also rejected.
bool fetchable_url(const std::string& url) {
  global_init();
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  char* user = nullptr;
  if (ok) {
    ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    ok = ok && (lower(scheme) == "http" || lower(scheme) == "https");
    ok = ok && curl_url_get(u, CURLUPART_USER, &user, 0) == CURLUE_NO_USER;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(user);
  curl_url_cleanup(u);
  return ok && url.size() <= 4096;
}

FetchResult fetch(const std::string& url, const FetchOptions& options) {
  global_init();
  FetchResult result;
  // One deadline covers every hop, so redirects cannot stretch the total time.
  auto deadline = Clock::now() + options.timeout;
  std::string current = url;
  for (int hop = 0;; ++hop) {
    if (!fetchable_url(current)) {
      result.error = FetchResult::Error::bad_url;
      result.detail = "only http and https addresses can be read";
      return result;
    }
    // Each hop gets only the time left, as both its total and its connect timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.error = FetchResult::Error::timeout;
      return result;
    }

    Transfer t;
    t.options = &options;
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Accept: " + options.accept).c_str());
    curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one at a time, so that each is checked like the first.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy plus NOPROXY "*" keep environment proxy settings out, so connections go to
    // the resolved addresses that open_checked inspects.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // NOSIGNAL keeps libcurl from using signals for timeouts, which it needs when several threads
    // fetch at once.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // An empty string accepts every encoding libcurl supports and decodes it, so the cap counts
    // decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; VemraPreview/1.0)");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 0L);

    CURLcode code = curl_easy_perform(c);
    long status = 0;
    char* type = nullptr;
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    // With following turned off, libcurl still reports where a redirect points, resolved against
    // the current URL.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    std::string content_type = type ? type : "";
    std::string next = location ? location : "";
    std::string error_text = curl_easy_strerror(code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);

    bool cut = code == CURLE_WRITE_ERROR && t.truncated;
    // A name may resolve to refused and allowed addresses; only a transfer that failed because
    // every address was refused counts as blocked.
    if (code != CURLE_OK && !cut && t.blocked) {
      result.error = FetchResult::Error::blocked;
      result.detail = "the address leads to a network this server does not reach";
      return result;
    }
    if (code != CURLE_OK && !cut) {
      result.error = code == CURLE_OPERATION_TIMEDOUT ? FetchResult::Error::timeout
                                                      : FetchResult::Error::network;
      result.detail = error_text;
      return result;
    }
    // hop starts at 0, so max_redirects 3 follows three redirects and fails on the fourth. A 3xx
    // without a Location is returned as a status error.
    if (status >= 300 && status < 400 && !next.empty()) {
      if (hop >= options.max_redirects) {
        result.error = FetchResult::Error::too_many_redirects;
        return result;
      }
      current = next;
      continue;
    }
    result.status = status;
    result.final_url = current;
    result.content_type = content_type;
    result.body = std::move(t.body);
    result.truncated = t.truncated;
    // A non-2xx answer still carries its status, body and content type along with the error.
    if (status < 200 || status >= 300) {
      result.error = FetchResult::Error::status;
      result.detail = "HTTP " + std::to_string(status);
    }
    return result;
  }
}

}  // namespace vemra::functions
