// The e-mails the auth service (and later the functions) send: Spanish texts of our own with
// the product's illustrations. Every value put into the HTML is escaped.
#pragma once

#include <string>

namespace vemra::mail {

enum class Kind {
  confirm_signup,    // confirm the address of a new account
  magic_link,        // sign-in link and code (also the second sign-in step)
  reset_password,    // password recovery
  change_email,      // confirm a new address
  reauthentication,  // code that authorises a sensitive change
  invite_user,       // invitation to a workspace
  email_changing,    // to the old address: a change to another one was asked for
  confirm_email_change_current,  // to the old address: confirm a change to another one
};

const char* kind_name(Kind k);

struct TemplateData {
  std::string public_url;  // the gateway's address, for the illustrations
  std::string email;       // recipient
  std::string name;        // person's name, may be empty
  std::string link;        // action link, may be empty
  std::string code;        // six-digit code, may be empty
  std::string new_email;   // e-mail change mails to the old address: the address asked for
  int expires_minutes = 60;
};

struct Rendered {
  std::string subject, html, text;
};

Rendered render(Kind kind, const TemplateData& data);

}  // namespace vemra::mail
