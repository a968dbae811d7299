/*
 * Turns a mail Kind and its per-recipient data into a subject, an HTML body and a plain-text body.
 * kind_name gives each kind a stable identifier, which render also uses to pick the illustration
 * file. texts_for holds the fixed Spanish wording for each kind. render merges both with
 * TemplateData, escaping every value it places in the HTML, and the two bodies show the optional
 * parts (new address, button link, code, expiry note) under the same conditions.
 */
#include "mail/templates.hpp"

#include "http/message.hpp"

namespace vemra::mail {

// Covers every enumerator, so the fallback after the switch is reached only for a value outside
// the enumeration, such as one cast from an integer; render also uses the result as the
// illustration file name for most kinds.
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::confirm_signup: return "confirm_signup";
    case Kind::magic_link: return "magic_link";
    case Kind::reset_password: return "reset_password";
    case Kind::change_email: return "change_email";
    case Kind::reauthentication: return "reauthentication";
    case Kind::invite_user: return "invite_user";
    case Kind::email_changing: return "email_changing";
    case Kind::confirm_email_change_current: return "email_change_current";
  }
  return "message";
}

namespace {

// Fixed wording for one kind; every member points to a string literal with static lifetime, so a
// Texts can be copied and held without owning anything.
struct Texts {
  const char* subject;
  const char* title;
  const char* intro;
  const char* button;  // may be null: no link
  // Printed only when the data carries a code.
  const char* code_label;
};

Texts texts_for(Kind k) {
  switch (k) {
    case Kind::confirm_signup:
      return {"Confirma tu cuenta de Vemra", "Confirma tu correo",
              "Gracias por crear tu cuenta en Vemra. Confirma que este correo es tuyo para "
              "empezar a organizar tus proyectos.",
              "Confirmar mi correo", "O escribe este código de confirmación:"};
    case Kind::magic_link:
      return {"Tu acceso a Vemra", "Entra a Vemra",
              "Usa este enlace para iniciar sesión sin contraseña. Si te pedimos un código de "
              "seguridad, escribe el que aparece abajo.",
              "Entrar a Vemra", "Tu código de acceso:"};
    case Kind::reset_password:
      return {"Restablece tu contraseña de Vemra", "Restablece tu contraseña",
              "Recibimos una solicitud para cambiar la contraseña de tu cuenta. Si no fuiste tú, "
              "puedes ignorar este correo.",
              "Elegir una nueva contraseña", "O escribe este código:"};
    case Kind::change_email:
      return {"Confirma tu nuevo correo en Vemra", "Confirma tu nuevo correo",
              "Pediste usar esta dirección en tu cuenta de Vemra. Confírmala para completar el "
              "cambio.",
              "Confirmar el nuevo correo", "O escribe este código:"};
    case Kind::reauthentication:
      return {"Código de verificación de Vemra", "Confirma que eres tú",
              "Para autorizar un cambio en la seguridad de tu cuenta, escribe este código en "
              "Vemra. Si no fuiste tú, cambia tu contraseña.",
              nullptr, "Tu código de verificación:"};
    case Kind::invite_user:
      return {"Te invitaron a un espacio en Vemra", "Únete a tu equipo",
              "Te invitaron a colaborar en un espacio de trabajo de Vemra. Acepta la invitación "
              "para empezar.",
              "Aceptar la invitación", "O escribe este código:"};
    case Kind::email_changing:
      return {"Cambio de correo en tu cuenta de Vemra", "Se pidió cambiar tu correo",
              "Desde una sesión de tu cuenta se pidió usar otra dirección de correo. El cambio se "
              "completa cuando alguien la confirme desde esa dirección. Si no fuiste tú, cambia "
              "tu contraseña: eso cierra las demás sesiones.",
              nullptr, ""};
    case Kind::confirm_email_change_current:
      return {"Confirma el cambio de correo en Vemra", "Confirma el cambio de correo",
              "Desde tu cuenta de Vemra se pidió usar otra dirección de correo. El cambio se "
              "completa cuando lo confirmes aquí y también desde la dirección nueva. Si no fuiste "
              "tú, no lo confirmes y cambia tu contraseña: eso cierra las demás sesiones.",
              "Confirmar el cambio", "O escribe este código:"};
  }
  // Fallback for values outside the enumeration: a neutral title, no button, no intro.
  return {"Vemra", "Vemra", "", nullptr, ""};
}

}  // namespace

Rendered render(Kind kind, const TemplateData& d) {
  using http::html_escape;
  Texts t = texts_for(kind);
  // The name goes in unescaped here; it is escaped when written into the HTML and kept as is in
  // the text body.
  std::string greeting = d.name.empty() ? "¡Hola!" : "¡Hola, " + d.name + "!";
  // For example, expires_minutes 60 gives "…caducan en 60 minutos…"; the sentence is printed only
  // when a link or a code exists.
  std::string expiry = "El enlace y el código caducan en " + std::to_string(d.expires_minutes) +
                       " minutos y sirven una sola vez.";

  Rendered r;
  r.subject = t.subject;

  std::string html;
  html += "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>" +
          html_escape(t.subject) + "</title></head>";
  html += "<body style=\"margin:0;padding:24px;background:#f4f5f7;font-family:Helvetica,Arial,"
          "sans-serif;color:#1f2937\">";
  html += "<table role=\"presentation\" width=\"100%\" style=\"max-width:520px;margin:0 auto;"
          "background:#ffffff;border-radius:12px;padding:32px\"><tr><td>";
  // Image addresses are absolute, built on public_url, because mail clients fetch them from
  // outside; public_url is escaped since it lands inside an attribute.
  html += "<img src=\"" + html_escape(d.public_url) + "/mail/assets/logo.png\" alt=\"Vemra\" "
          "height=\"32\" style=\"display:block;margin-bottom:24px\">";
  // Both mails to the old address about an address change reuse the change_email illustration;
  // other kinds use their kind_name, e.g. magic_link gives /mail/assets/magic_link.png.
  const char* picture = kind == Kind::email_changing || kind == Kind::confirm_email_change_current
                            ? "change_email"
                            : kind_name(kind);
  html += "<img src=\"" + html_escape(d.public_url) + "/mail/assets/" + picture +
          ".png\" alt=\"\" width=\"200\" style=\"display:block;margin:0 auto 24px\">";
  html += "<h1 style=\"font-size:22px;margin:0 0 12px\">" + html_escape(t.title) + "</h1>";
  html += "<p style=\"margin:0 0 8px\">" + html_escape(greeting) + "</p>";
  html += "<p style=\"margin:0 0 20px;line-height:1.5\">" + html_escape(t.intro) + "</p>";
  std::string asked = d.new_email.empty() ? "" : "Dirección nueva: " + d.new_email;
  if (!asked.empty()) html += "<p style=\"margin:0 0 20px\"><b>" + html_escape(asked) + "</b></p>";
  // The expiry note depends on the data, not the kind, so a reauthentication mail that has only a
  // code still states the limit.
  bool expires = !d.link.empty() || !d.code.empty();
  // A button needs both wording for the kind and a link in the data.
  if (t.button && !d.link.empty()) {
    html += "<p style=\"margin:0 0 20px\"><a href=\"" + html_escape(d.link) +
            "\" style=\"display:inline-block;background:#0f766e;color:#ffffff;text-decoration:"
            "none;padding:12px 20px;border-radius:8px;font-weight:bold\">" +
            html_escape(t.button) + "</a></p>";
  }
  if (!d.code.empty()) {
    html += "<p style=\"margin:0 0 8px\">" + html_escape(t.code_label) + "</p>";
    html += "<p style=\"font-size:28px;letter-spacing:6px;font-family:monospace;margin:0 0 20px\">" +
            html_escape(d.code) + "</p>";
  }
  if (expires)
    html += "<p style=\"margin:0;color:#6b7280;font-size:13px\">" + html_escape(expiry) + "</p>";
  html += "</td></tr></table></body></html>";
  r.html = std::move(html);

  // The text body is plain and unescaped, with parts separated by blank lines and chosen by the
  // same conditions as the HTML.
  std::string text = std::string(t.title) + "\n\n" + greeting + "\n\n" + t.intro + "\n\n";
  if (!asked.empty()) text += asked + "\n\n";
  if (t.button && !d.link.empty()) text += std::string(t.button) + ": " + d.link + "\n\n";
  if (!d.code.empty()) text += std::string(t.code_label) + " " + d.code + "\n\n";
  if (expires) text += expiry + "\n";
  r.text = std::move(text);
  return r;
}

}  // namespace vemra::mail
