// r2-sign-upload and r2-delete: signed upload addresses and deletion of stored objects.
#include "functions/function.hpp"
#include "functions/uploads.hpp"
#include "storage/service.hpp"

namespace vemra::functions {

namespace {

using json = nlohmann::json;

bool yes(db::Tx& tx, const std::string& sql, db::Params params) {
  auto r = tx.one(db::Statement{sql, std::move(params)});
  return r.rows() == 1 && r.get(0, 0) == "t";
}

}  // namespace

void register_storage_functions(http::Router& router, Services& services) {
  add_function(router, services, "r2-sign-upload", [](Call& call) {
    auto& storage = storage::service(call.services.config);
    auto scope = call.text("scope", 20, true);
    if (scope && *scope != "user" && *scope != "company")
      throw Refusal(400, "El ámbito debe ser company o user.");
    bool user_scope = scope && *scope == "user";
    auto file_name = call.text("fileName", 255);
    auto folder = call.text("folder", 200);
    if (!valid_folder(*folder, user_scope ? Scope::user : Scope::workspace))
      throw Refusal(400, "La carpeta no es válida.");

    std::string owner;
    db::Tx tx(call.services.db, call.actor());
    if (user_scope) {
      if (!yes(tx, "SELECT private.storage_user_folder_free()", {}))
        throw Refusal(403, "Tu carpeta personal no está disponible.");
      owner = call.user_id();
      // Backups hold the audit archive (every user's e-mail and changes): the platform
      // administrator's only.
      if (*folder == "backups" && !yes(tx, "SELECT private.is_platform_admin()", {}))
        throw Refusal(403, "Solo el administrador de la plataforma puede guardar copias de seguridad.");
    } else {
      owner = *call.uuid("companyId");
      if (!yes(tx, "SELECT private.storage_may_upload($1::uuid)", {owner}))
        throw Refusal(403, "No tienes permiso para subir archivos a este espacio.");
    }
    tx.commit();
    auto key = make_key(owner, *folder, *file_name);
    return json{{"uploadUrl", storage.upload_url(key)},
                {"key", key},
                {"publicUrl", storage.public_url(key)}};
  });

  add_function(router, services, "r2-delete", [](Call& call) {
    auto& storage = storage::service(call.services.config);
    auto key = *call.text("key", 1024);
    if (!storage::valid_key(key)) throw Refusal(400, "La clave del archivo no es válida.");
    auto company = call.uuid("companyId", true);
    db::Tx tx(call.services.db, call.actor());
    if (company) {
      if (key.rfind(*company + "/", 0) != 0)
        throw Refusal(403, "El archivo no pertenece a este espacio.");
      // Removes the row too; nothing is removed when the caller may not.
      if (!yes(tx, "SELECT private.storage_purge($1::uuid, $2)", {*company, key}))
        throw Refusal(403, "No tienes permiso para eliminar este archivo.");
    } else {
      if (key.rfind(call.user_id() + "/", 0) != 0)
        throw Refusal(403, "Solo puedes eliminar tus propios archivos.");
      if (!yes(tx, "SELECT private.storage_user_folder_free()", {}))
        throw Refusal(403, "Tu carpeta personal no está disponible.");
    }
    tx.commit();
    // After the row is gone: an object whose removal failed is only wasted space, while a row
    // without its object would show a broken file.
    storage.store.remove(key);
    return json{{"success", true}};
  });
}

}  // namespace vemra::functions
