// The rules of upload signing: which folders a key may use and how a key is formed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::functions {

enum class Scope { workspace, user };

// The folders uploads go to. Workspace files: "system", "system/brief-templates",
// "publications", "projects/<id>/brief", "projects/<id>/wall", "projects/<id>/tasks/<id>" and
// "inbox/tasks/<id>"; a user's own files: "avatar" and "backups". Ids are UUIDs. Anything else
// (other names, "..", absolute paths, empty segments) is refused.
bool valid_folder(std::string_view folder, Scope scope);

// The extension of a file name for its key: the part after the last dot, lower case, letters
// and digits only (at most 10); "bin" when the name has none that fits.
std::string key_extension(std::string_view file_name);

// {owner}/{folder}/{uuid}.{ext}
std::string make_key(std::string_view owner, std::string_view folder, std::string_view file_name);

}  // namespace vemra::functions
