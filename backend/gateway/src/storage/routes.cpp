// Object storage routes: PUT to a signed upload address, public GET by key, and the platform
// administrator's backups by session.
#include "app.hpp"
#include "core/log.hpp"
#include "db/tx.hpp"
#include "http/caller.hpp"
#include "storage/service.hpp"

namespace vemra {

namespace {

http::Response error(int status, const std::string& code, const std::string& message) {
  return http::Response::json(status, {{"error", code}, {"message", message}});
}

http::Response serve(storage::ObjectStore::OpenObject object, const std::string& key) {
  auto serving = storage::public_serving(object.content_type);
  http::Response r;
  r.status = 200;
  r.headers.set("Content-Type", serving.content_type);
  r.headers.set("X-Content-Type-Options", "nosniff");
  // Keys are never reused, so an object never changes.
  r.headers.set("Cache-Control", "public, max-age=31536000, immutable");
  // Opened as a page, an object runs nothing on this origin (which also serves sign-in
  // and the outbox); pictures and media embedded by tags are not affected.
  r.headers.set("Content-Security-Policy", storage::kObjectPolicy);
  if (serving.attachment) {
    // Key segments are letters, digits, ".", "_" and "-": safe inside the quotes.
    r.headers.set("Content-Disposition",
                  "attachment; filename=\"" + key.substr(key.rfind('/') + 1) + "\"");
  }
  // Sent from the file as the peer reads it, never held in memory.
  r.file = std::move(object.file);
  return r;
}

}  // namespace

void register_storage_routes(http::Router& router, Services& services) {
  auto& storage = storage::service(services.config);

  http::RouteOptions upload_options;
  // The whole body is refused as soon as it passes the cap, while it is still arriving.
  upload_options.max_body = storage::kMaxObjectBytes;
  // The signature is the authorisation: the upload carries no key of its own.
  upload_options.needs_api_key = false;
  // The body is written to the store's incoming folder as it arrives, never held in memory;
  // a stored upload is that very file, linked into place.
  upload_options.spool_dir = storage.store.incoming_dir().string();
  router.add(
      "PUT", "/storage/v1/upload/*",
      [&storage](http::Request& request) {
        const std::string& key = request.path_params.at(0);
        storage::UploadGrant grant;
        switch (storage::check_upload(key, request.params, storage.signing_key, http::unix_now(),
                                      &grant)) {
          case storage::GrantCheck::malformed:
            return error(400, "invalid_upload_address", "La dirección de subida no es válida.");
          case storage::GrantCheck::bad_signature:
            return error(403, "invalid_signature", "La firma de la dirección de subida no es válida.");
          case storage::GrantCheck::expired:
            return error(403, "expired", "La dirección de subida expiró.");
          case storage::GrantCheck::ok:
            break;
        }
        auto type = request.headers.value_or("Content-Type", "application/octet-stream");
        bool spooled = !request.body_file.empty();
        std::uint64_t size = spooled ? request.body_file_size : request.body.size();
        auto result = spooled ? storage.store.put_file(grant, type, request.body_file, size)
                              : storage.store.put(grant, type, request.body);
        switch (result) {
          case storage::ObjectStore::PutResult::stored:
            return http::Response::json(200, {{"key", key}, {"size", size}});
          case storage::ObjectStore::PutResult::exists:
          case storage::ObjectStore::PutResult::reused:
            return error(409, "already_used", "La dirección de subida ya se usó.");
          case storage::ObjectStore::PutResult::too_large:
            return error(413, "too_large", "El archivo supera el límite de 100 MB.");
          case storage::ObjectStore::PutResult::failed:
            break;
        }
        log::error("storage: could not store " + key);
        return error(500, "storage_failed", "No se pudo guardar el archivo.");
      },
      upload_options);

  http::RouteOptions public_options;
  public_options.needs_api_key = false;  // pictures are shown by plain <img> requests
  router.add(
      "GET", "/storage/v1/public/*",
      [&storage](http::Request& request) {
        const std::string& key = request.path_params.at(0);
        // Backups are never public: they are read through /storage/v1/backup/ below.
        if (storage::is_backup_key(key)) return error(404, "not_found", "El archivo no existe.");
        auto object = storage.store.open(key);
        if (!object) return error(404, "not_found", "El archivo no existe.");
        return serve(std::move(*object), key);
      },
      public_options);

  // The platform administrator's own backups, with their session.
  router.add("GET", "/storage/v1/backup/*", [&storage, &services](http::Request& request) {
    auto who = http::resolve_caller(request, services.secrets.jwt_secret,
                                    services.secrets.publishable_key, http::unix_now());
    if (auto refused = http::refuse_unless_data_caller(who)) return std::move(*refused);
    const std::string& key = request.path_params.at(0);
    const auto& caller = *who.caller;
    if (!caller.user_id || !storage::is_backup_key(key) || key.rfind(*caller.user_id + "/", 0) != 0)
      return error(404, "not_found", "El archivo no existe.");
    {
      db::Tx tx(services.db, db::Actor{caller.role, caller.claims_text, request.method, request.path});
      auto r = tx.one(db::Statement{"SELECT private.is_platform_admin()", {}});
      if (r.rows() != 1 || r.get(0, 0) != "t")
        return error(403, "forbidden", "Solo el administrador de la plataforma puede descargar copias de seguridad.");
    }
    auto object = storage.store.open(key);
    if (!object) return error(404, "not_found", "El archivo no existe.");
    auto r = serve(std::move(*object), key);
    r.headers.set("Cache-Control", "private, no-store");
    return r;
  });
}

}  // namespace vemra
