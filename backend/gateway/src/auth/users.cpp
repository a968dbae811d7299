/*
 * Looks up rows of auth.users and turns them into the user objects the auth API returns. It also
 * holds the e-mail checks and the metadata merge used around those lookups. Each lookup goes
 * through one_user, which fetches the row as JSON through row_to_json. user_json then reshapes
 * that row, and or_null turns absent or null columns into JSON null. user_by_email normalizes its
 * input first, so it finds a row only if the address is stored in that same trimmed, lower-case
 * form.
 */
#include "auth/users.hpp"

#include <algorithm>
#include <cctype>

namespace vemra::auth {

std::string normalize_email(const std::string& email) {
  std::string out = email;
  out.erase(0, out.find_first_not_of(" \t\r\n"));
  out.erase(out.find_last_not_of(" \t\r\n") + 1);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_email(const std::string& email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  std::string domain = email.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= domain.size() || domain.back() == '.')
    return false;
  return std::none_of(email.begin(), email.end(), [](unsigned char c) {
    return std::isspace(c) || std::iscntrl(c) || c == '<' || c == '>' || c == '"' || c == ',' ||
           c == ';' || c == '\\';
  });
}

namespace {
// `where` is spliced into the SQL text, so only fixed column expressions belong there; the value
// goes separately as parameter $1. Returns the first row as parsed JSON, or nullopt when no row
// matches.
std::optional<nlohmann::json> one_user(db::Tx& tx, const std::string& where, const std::string& v) {
  auto r = tx.one(db::Statement{
      "SELECT row_to_json(u)::text FROM auth.users u WHERE " + where + " = $1", {v}});
  if (r.rows() == 0) return std::nullopt;
  return nlohmann::json::parse(r.get(0, 0));
}

// A missing key and a stored null both come out as JSON null.
nlohmann::json or_null(const nlohmann::json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? nlohmann::json(nullptr) : *it;
}
}  // namespace

std::optional<nlohmann::json> user_by_email(db::Tx& tx, const std::string& email) {
  return one_user(tx, "u.email", normalize_email(email));
}

std::optional<nlohmann::json> user_by_id(db::Tx& tx, const std::string& id) {
  return one_user(tx, "u.id", id);
}

nlohmann::json user_json(const nlohmann::json& row) {
  nlohmann::json app = row.value("raw_app_meta_data", nlohmann::json::object());
  nlohmann::json meta = row.value("raw_user_meta_data", nlohmann::json::object());
  std::string id = row.at("id");
  std::string email = row.value("email", "");
  bool confirmed = !or_null(row, "email_confirmed_at").is_null();

  // Adds one identity per string entry of app_metadata.providers, each reusing the user id for
  // every id field. Non-string entries are skipped, and with no providers the list stays empty.
  nlohmann::json identities = nlohmann::json::array();
  nlohmann::json providers = app.value("providers", nlohmann::json::array());
  for (const auto& p : providers) {
    if (!p.is_string()) continue;
    identities.push_back({{"identity_id", id},
                          {"id", id},
                          {"user_id", id},
                          {"identity_data",
                           {{"email", email},
                            {"email_verified", confirmed},
                            {"phone_verified", false},
                            {"sub", id}}},
                          {"provider", p},
                          {"last_sign_in_at", or_null(row, "last_sign_in_at")},
                          {"created_at", or_null(row, "created_at")},
                          {"updated_at", or_null(row, "updated_at")},
                          {"email", email}});
  }

  nlohmann::json u = {{"id", id},
                      {"aud", "authenticated"},
                      {"role", "authenticated"},
                      {"email", email},
                      {"email_confirmed_at", or_null(row, "email_confirmed_at")},
                      {"phone", ""},
                      {"confirmed_at", or_null(row, "email_confirmed_at")},
                      {"last_sign_in_at", or_null(row, "last_sign_in_at")},
                      {"app_metadata", app},
                      {"user_metadata", meta},
                      {"identities", identities},
                      {"created_at", or_null(row, "created_at")},
                      {"updated_at", or_null(row, "updated_at")},
                      {"is_anonymous", false}};
  // These timestamps appear in the user object only when their column is non-null.
  for (const char* k : {"confirmation_sent_at", "recovery_sent_at", "invited_at",
                        "email_change_sent_at", "reauthentication_sent_at"}) {
    if (!or_null(row, k).is_null()) u[k] = row[k];
  }
  if (!or_null(row, "email_change").is_null()) u["new_email"] = row["email_change"];
  if (!or_null(row, "banned_until").is_null()) u["banned_until"] = row["banned_until"];
  return u;
}

// Shallow merge: meta {"a":1,"b":2} with updates {"b":null,"c":3} gives {"a":1,"c":3}. A
// non-object meta is reset to {} even when updates is not an object; in that case nothing else
// changes.
void merge_metadata(nlohmann::json& meta, const nlohmann::json& updates) {
  if (!meta.is_object()) meta = nlohmann::json::object();
  if (!updates.is_object()) return;
  for (auto it = updates.begin(); it != updates.end(); ++it) {
    if (it->is_null()) meta.erase(it.key());
    else meta[it.key()] = it.value();
  }
}

}  // namespace vemra::auth
