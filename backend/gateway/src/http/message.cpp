/*
 * Implements the HTTP message helpers: case-insensitive header lists, request parameters, and
 * regular files opened as bodies. It also provides factories for JSON, HTML, empty and redirect
 * answers, percent-encoding and query strings, and HTML escaping. Client JSON is parsed only after
 * a scan rejects nesting deeper than kMaxJsonDepth.
 */
#include "http/message.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace vemra::http {

// Compares byte by byte with ASCII case folding through tolower on unsigned char; differing sizes
// return false at once.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A linear search that returns the first header with that name in any case; all() returns every
// match in insertion order.
std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (auto& [k, v] : entries_)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

std::string Headers::value_or(std::string_view name, std::string_view fallback) const {
  auto v = get(name);
  return std::string(v ? *v : fallback);
}

std::vector<std::string_view> Headers::all(std::string_view name) const {
  std::vector<std::string_view> out;
  for (auto& [k, v] : entries_)
    if (iequals(k, name)) out.emplace_back(v);
  return out;
}

void Headers::set(std::string name, std::string value) {
  // Removes every entry with the name in any case before appending, so get then sees only this
  // value; add keeps duplicates, so one header can carry several values.
  std::erase_if(entries_, [&](const Entry& e) { return iequals(e.first, name); });
  entries_.emplace_back(std::move(name), std::move(value));
}

void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  for (auto& [k, v] : params)
    if (k == name) return std::string_view(v);
  return std::nullopt;
}

std::shared_ptr<const BodyFile> BodyFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Only regular files are kept; a directory or device is closed and refused, so st_size is a file
  // length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The BodyFile owns the descriptor; its destructor closes it once the last shared owner is gone.
  return std::shared_ptr<const BodyFile>(new BodyFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

BodyFile::~BodyFile() { ::close(fd_); }

Response Response::json(int status, const nlohmann::json& body) {
  // With error_handler_t::replace, invalid UTF-8 inside strings is replaced instead of making dump
  // throw.
  return json_text(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response Response::json_text(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  r.body = std::move(body);
  return r;
}

Response Response::html(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers.set("Content-Type", "text/html; charset=utf-8");
  r.body = std::move(body);
  return r;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

Response Response::redirect(std::string location, int status) {
  Response r;
  r.status = status;
  r.headers.set("Location", std::move(location));
  return r;
}

namespace {
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> decode_component(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // A '%' needs two characters after it: "%4" at the end has i + 2 == size and fails the whole
      // decode. "%41" becomes 'A', and i skips the two hex digits.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexval(s[i + 1]), lo = hexval(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string encode_component(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Letters, digits and -_.~ stay as they are; every other byte becomes %XX in upper-case hex,
    // so a space becomes "%20" and "/" becomes "%2F".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

QueryParams parse_query(std::string_view query) {
  QueryParams out;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    auto pair = query.substr(start, end - start);
    // Empty pairs from "&&" or a trailing "&" are skipped. A key without '=' gets an empty value,
    // and a pair whose key or value has a bad escape is dropped whole.
    if (!pair.empty()) {
      auto eq = pair.find('=');
      auto k = decode_component(pair.substr(0, eq));
      auto v = eq == std::string_view::npos ? std::optional<std::string>("")
                                            : decode_component(pair.substr(eq + 1));
      if (k && v) out.emplace_back(std::move(*k), std::move(*v));
    }
    start = end + 1;
  }
  return out;
}

std::string build_query(const QueryParams& params) {
  std::string out;
  for (auto& [k, v] : params) {
    if (!out.empty()) out.push_back('&');
    out += encode_component(k) + "=" + encode_component(v);
  }
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

nlohmann::json parse_client_json(std::string_view text) {
  // The depth scan ignores brackets inside strings and skips the character after a backslash, so
  // \" does not end a string. Too deep a nesting returns discarded, the same value a failed parse
  // gives, so callers check one result.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return nlohmann::json(nlohmann::json::value_t::discarded);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace vemra::http
