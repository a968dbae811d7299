// Users as the auth service stores and shows them.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/tx.hpp"

namespace vemra::auth {

std::string normalize_email(const std::string& email);  // trimmed, lower case
bool valid_email(const std::string& email);

// The stored row of auth.users as JSON (row_to_json), or nullopt.
std::optional<nlohmann::json> user_by_email(db::Tx& tx, const std::string& email);
std::optional<nlohmann::json> user_by_id(db::Tx& tx, const std::string& id);

// The user object of the auth API, built from a stored row.
nlohmann::json user_json(const nlohmann::json& row);

// Sets keys of `updates` in `meta`; a null value removes the key.
void merge_metadata(nlohmann::json& meta, const nlohmann::json& updates);

}  // namespace vemra::auth
