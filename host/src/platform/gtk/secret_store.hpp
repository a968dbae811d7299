#pragma once

#include <memory>
#include <string>

#include "services/credentials.hpp"

namespace vemra::platform::gtk {

// The desktop's Secret Service (GNOME Keyring, KWallet, …) through libsecret.
// Entries are labelled with the product name and keyed by e-mail address.
std::unique_ptr<services::CredentialStore> make_secret_service_store(std::string app_id);

}  // namespace vemra::platform::gtk
