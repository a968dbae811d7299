// Plain HTTP request and response types. Handlers see only these; the Beast server turns
// sockets into them and back, so no route needs Beast.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemra::http {

bool iequals(std::string_view a, std::string_view b);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;
  // First value of the header, case-insensitively; nullopt when absent.
  std::optional<std::string_view> get(std::string_view name) const;
  std::string value_or(std::string_view name, std::string_view fallback = "") const;
  // Every value of the header, in order (repeated headers such as Prefer).
  std::vector<std::string_view> all(std::string_view name) const;
  void set(std::string name, std::string value);  // replaces
  void add(std::string name, std::string value);  // appends
  bool has(std::string_view name) const { return get(name).has_value(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// An open file sent as a body (large stored objects): read while the answer is written, so it
// is never held in memory. Closed with the last reference.
class BodyFile {
 public:
  // Opens a regular file for reading; null when it cannot be opened or is not a regular file.
  static std::shared_ptr<const BodyFile> open(const std::string& path);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  BodyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

struct Request {
  std::string method;  // upper case
  std::string target;  // raw request target
  std::string path;    // percent-decoded path, without the query
  std::string query;   // raw query string (after '?')
  QueryParams params;  // decoded query parameters, in order
  Headers headers;
  std::string body;
  // Routes with RouteOptions::spool_dir: the body is in this file instead (body stays empty).
  std::string body_file;
  std::uint64_t body_file_size = 0;
  std::string remote;                   // peer address
  int local_port = 0;                   // the port of ours it reached
  std::vector<std::string> path_params;  // captures of the matched route pattern

  std::optional<std::string_view> param(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // When set, the body is this file's content instead of `body`.
  std::shared_ptr<const BodyFile> file;

  static Response json(int status, const nlohmann::json& body);
  static Response json_text(int status, std::string body);
  static Response html(int status, std::string body);
  static Response empty(int status);
  static Response redirect(std::string location, int status = 303);
};

// Percent-decoding of a query component ('+' is a space, as URLSearchParams writes it).
std::optional<std::string> decode_component(std::string_view s, bool plus_is_space = true);
std::string encode_component(std::string_view s);
QueryParams parse_query(std::string_view query);  // undecodable pairs are dropped
std::string build_query(const QueryParams& params);
std::string html_escape(std::string_view s);

// JSON from a client: discarded (is_discarded()) when it is not JSON, not UTF-8, or nests
// arrays and objects deeper than kMaxJsonDepth (whose handling would recurse that deep).
constexpr int kMaxJsonDepth = 64;
nlohmann::json parse_client_json(std::string_view text);

}  // namespace vemra::http
