/*
 * Saves, reads and deletes one password per e-mail address in the desktop's Secret Service using
 * libsecret's blocking calls. A schema built from the application id tags every entry with two
 * attributes, the product name and the e-mail, and all three operations match entries on that same
 * pair. Failures come back as readable messages.
 */
#include "platform/gtk/secret_store.hpp"

#include <libsecret/secret.h>

#include "app/build_config.hpp"

namespace vemra::platform::gtk {

namespace {

class SecretServiceStore final : public services::CredentialStore {
 public:
  explicit SecretServiceStore(std::string app_id) : schema_name_(std::move(app_id) + ".Password") {
    // Created once per store and released in the destructor; every call goes through it, so only
    // entries under this schema and attribute pair are seen.
    schema_ = secret_schema_new(schema_name_.c_str(), SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                "email", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  }
  ~SecretServiceStore() override { secret_schema_unref(schema_); }

  std::string save(const std::string& email, const std::string& password) override {
    GError* error = nullptr;
    // The label is only what keyring tools display; lookups never use it.
    const std::string label = std::string(config::kProductName) + " (" + email + ")";
    secret_password_store_sync(schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &error,
                               "service", product().c_str(), "email", email.c_str(), nullptr);
    return take("no se pudo guardar la contraseña", error);
  }

  std::variant<std::optional<std::string>, std::string> get(const std::string& email) override {
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(schema_, nullptr, &error, "service", product().c_str(), "email",
                                                  email.c_str(), nullptr);
    // An error takes priority over a missing entry. No matching entry is a success carrying an
    // empty optional.
    if (error) return take("no se pudo leer la contraseña", error);
    if (!password) return std::optional<std::string>();
    std::string value(password);
    secret_password_free(password);  // wipes the copy libsecret made
    return std::optional<std::string>(std::move(value));
  }

  std::string remove(const std::string& email) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema_, nullptr, &error, "service", product().c_str(), "email", email.c_str(), nullptr);
    return take("no se pudo borrar la contraseña", error);
  }

 private:
  static std::string product() { return std::string(config::kProductName); }
  // Takes ownership of the GError: copies its message, frees it, and answers "" when there was
  // none, which callers read as success.
  static std::string take(const char* what, GError* error) {
    if (!error) return {};
    std::string message = std::string(what) + ": " + error->message;
    g_error_free(error);
    return message;
  }

  std::string schema_name_;
  SecretSchema* schema_;
};

}  // namespace

std::unique_ptr<services::CredentialStore> make_secret_service_store(std::string app_id) {
  return std::make_unique<SecretServiceStore>(std::move(app_id));
}

}  // namespace vemra::platform::gtk
