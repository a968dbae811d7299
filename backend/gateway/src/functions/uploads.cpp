/*
 * Checks upload folders against a fixed set of allowed shapes and builds the storage keys for
 * signed uploads. valid_folder splits the folder on slashes and matches the pieces one by one
 * against literal names or UUID slots. make_key then joins the owner, the folder, a fresh random
 * UUID and an extension cleaned by key_extension.
 */
#include "functions/uploads.hpp"

#include <cctype>
#include <vector>

#include "core/crypto.hpp"

namespace vemra::functions {

namespace {

// Keeps empty pieces: "a//b" gives "a", "", "b", and a trailing slash gives a final empty piece,
// so such folders match no shape. The loop runs while start <= size so that this last piece is
// still pushed.
std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto end = s.find('/', start);
    if (end == std::string_view::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool valid_folder(std::string_view folder, Scope scope) {
  if (folder.empty() || folder.size() > 200) return false;
  auto parts = split(folder);
  auto id = [](std::string_view s) { return crypto::is_uuid(s); };
  // A shape matches only with the same number of pieces; "{id}" slots take any string
  // crypto::is_uuid accepts, and the others must be equal. For example, "projects/<uuid>/brief"
  // has three pieces and fits only the brief shape.
  auto is = [&](std::initializer_list<std::string_view> shape) {
    if (parts.size() != shape.size()) return false;
    std::size_t i = 0;
    for (auto want : shape) {
      auto got = parts[i++];
      if (want == "{id}" ? !id(got) : got != want) return false;
    }
    return true;
  };
  if (scope == Scope::user) return is({"avatar"}) || is({"backups"});
  return is({"system"}) || is({"system", "brief-templates"}) || is({"publications"}) ||
         is({"projects", "{id}", "brief"}) || is({"projects", "{id}", "wall"}) ||
         is({"projects", "{id}", "tasks", "{id}"}) || is({"inbox", "tasks", "{id}"});
}

std::string key_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  // Having no dot, or a dot as the last character ("name."), gives "bin", as do an extension over
  // 10 characters and one with a non-alphanumeric character.
  if (dot == std::string_view::npos || dot + 1 >= file_name.size()) return "bin";
  auto ext = file_name.substr(dot + 1);
  if (ext.size() > 10) return "bin";
  std::string out;
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return "bin";
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string make_key(std::string_view owner, std::string_view folder, std::string_view file_name) {
  return std::string(owner) + "/" + std::string(folder) + "/" + crypto::uuid_v4() + "." +
         key_extension(file_name);
}

}  // namespace vemra::functions
